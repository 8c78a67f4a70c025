#!/usr/bin/python3
"""Writes a SPEC file and a NeXus file of the silicon example with a known crystal orientation.

    /usr/bin/python3 tools/make_oriented_scans.py OUTDIR [--a A] [--wavelength L] [--reference H K L]
                                                          [--synthesise] [--seed N]

OUTDIR/oriented.spec       the psi scan 3 of examples/si222ag2.spec under a fourc header whose
                           #G0..#G4 lines hold the lattice, or0 (2 2 2) and or1 (0 4 -4), the
                           wavelength, UB and the azimuthal reference
OUTDIR/oriented.nxs        examples/si222ag2.nxs with an NXsample (ub_matrix 1 x 3 x 3,
                           orientation_matrix, unit_cell_abc, unit_cell_alphabetagamma) and the
                           monochromator's wavelength (Angstrom)
OUTDIR/oriented_spec.inp,  the example decks reading those files
OUTDIR/oriented_nexus.inp

The orientation: the deck's cell (a = 5.4298 Angstrom, cubic) unless --a is given, the deck's
wavelength 0.5612 Angstrom unless --wavelength is given, and U a rotation that puts (2 2 2)
along the phi axis (chi = 90, bisecting), (0 4 -4) in the omega-zero plane. UB = U B with
SPEC's 2 pi (|UB h| = 2 pi / d), Busing and Levy's B (as SPEC writes #G1 and #G3). The scan starts at
psi = 176 degrees in the file's frame: #P0 holds or0's angles with phi turned so, and #G4 the
azimuth there. The values written are also printed as JSON on the standard output, for tests
to compare with.

--synthesise replaces the copied counts by counts drawn from the program's own calculated scan
of the silicon deck in the file's frame (SPEC: the reference of #G0, psi counted the other way,
-psi of You 1999; NeXus: You's sense with the same reference, which NeXus cannot record) with
psi0 = 0, scale SCALE, background BACKGROUND (counts per second), SECONDS per point and Poisson
noise of the seed (default 34). It needs the built module: PYTHONPATH=build/python.
Every run with the same arguments writes the same bytes (numpy and h5py of Debian).
"""
import argparse
import json
import os
import shutil
from math import acos, asin, atan2, cos, degrees, pi, radians, sin, sqrt

import h5py
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
DECK_A = 5.4298          # Angstrom, the cell of examples/si222ag2_spec.inp
DECK_WAVELENGTH = 0.5612  # Angstrom
SPEC_SCAN = 3             # the scan of examples/si222ag2.spec copied
SCAN_PSI = (176.0, 179.0, 300)  # first and last psi of that scan (degrees) and its intervals
THETA = 10.313            # Bragg angle of Si 2 2 2 at 0.5612 Angstrom, degrees (the scan's column)
# The synthesised scans (--synthesise): counts ~ Poisson(SECONDS * (SCALE * calculated + BACKGROUND)),
# the calculated scan of the silicon deck in the frame the file's instrument counts psi in, psi0 = 0.
SCALE, BACKGROUND, SECONDS, MONITOR = 3.2, 2.5, 10.0, 1000000


def bmatrix(a, b, c, al, be, ga):
    """Busing and Levy's B with 2 pi and the reciprocal cell (a*, b*, c* with 2 pi, angles in degrees)."""
    al, be, ga = map(radians, (al, be, ga))
    v = a * b * c * sqrt(1 - cos(al) ** 2 - cos(be) ** 2 - cos(ga) ** 2 + 2 * cos(al) * cos(be) * cos(ga))
    astar, bstar, cstar = b * c * sin(al) / v, a * c * sin(be) / v, a * b * sin(ga) / v
    cbs = (cos(al) * cos(ga) - cos(be)) / (sin(al) * sin(ga))
    cgs = (cos(al) * cos(be) - cos(ga)) / (sin(al) * sin(be))
    cas = (cos(be) * cos(ga) - cos(al)) / (sin(be) * sin(ga))
    bs, gs = acos(cbs), acos(cgs)
    b_matrix = np.array([[astar, bstar * cgs, cstar * cbs],
                         [0, bstar * sin(gs), -cstar * sin(bs) * cos(al)],
                         [0, 0, 1 / c]])
    return 2 * pi * b_matrix, [2 * pi * astar, 2 * pi * bstar, 2 * pi * cstar, degrees(acos(cas)), degrees(bs),
                               degrees(gs)]


def rotation_taking(v1, v2, w1, w2):
    """The rotation that takes v1 along w1 and the plane of v1, v2 onto that of w1, w2."""
    def triad(x, y):
        t1 = x / np.linalg.norm(x)
        t3 = np.cross(x, y)
        t3 /= np.linalg.norm(t3)
        return np.column_stack([t1, np.cross(t3, t1), t3])
    return triad(w1, w2) @ triad(v1, v2).T


def bisecting_angles(ub, hkl, wavelength):
    """tth, th, chi, phi of a reflection in bisecting mode (omega = 0), degrees."""
    hp = ub @ np.array(hkl, float)
    q = np.linalg.norm(hp)
    th = degrees(asin(q * wavelength / (4 * pi)))
    u = hp / q
    chi = degrees(asin(max(-1.0, min(1.0, u[2]))))
    phi = 0.0 if np.hypot(u[0], u[1]) < 1e-12 else degrees(atan2(u[1], u[0]))
    return [2 * th, th, chi, phi]


def orientation(a, wavelength, reference):
    cell = [a, a, a, 90.0, 90.0, 90.0]
    b, reciprocal = bmatrix(*cell)
    u = rotation_taking(b @ np.array([2, 2, 2.0]), b @ np.array([0, 4, -4.0]),
                        np.array([0, 0, 1.0]), np.array([1, 0, 0.0]))
    ub = u @ b
    or0_angles = bisecting_angles(ub, (2, 2, 2), wavelength)
    # With (2 2 2) on the phi axis (chi = 90) You's psi is -phi + constant: turn phi so that the
    # start is at SPEC's AZIMUTH = -psi_You = the scan's first psi.
    start = list(or0_angles)
    start[3] = (fourc_you_psi(ub, reference, or0_angles) + SCAN_PSI[0]) % 360.0
    psi_you = fourc_you_psi(ub, reference, start)
    return {"psi_you": psi_you, "spec_azimuth": -psi_you, "start_angles": start, "lattice": cell, "reciprocal": reciprocal, "wavelength": wavelength, "u": u.tolist(), "ub": ub.tolist(),
            "reference": list(reference), "or0": {"hkl": [2, 2, 2], "angles": or0_angles},
            "or1": {"hkl": [0, 4, -4], "angles": bisecting_angles(ub, (0, 4, -4), wavelength)}}


def text(values):
    return " ".join(f"{float(x) + 0.0:.10g}" for x in np.round(np.asarray(values, float), 12))


def fourc_you_psi(ub, reference, angles):
    """You's psi of a fourc position: Busing and Levy's OMEGA CHI PHI, Q along +x of the theta
    frame, unit(k_in + k_out) along +y; the angle from it to the reference's part normal to Q,
    right-handed about Q (degrees)."""
    def about_z(d):
        c, s = cos(radians(d)), sin(radians(d))
        return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])

    def about_y(d):
        c, s = cos(radians(d)), sin(radians(d))
        return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    tth, th, chi, phi = angles
    m = about_z(th - tth / 2) @ about_y(chi) @ about_z(phi)
    q, u = m.T @ np.array([1.0, 0, 0]), m.T @ np.array([0, 1.0, 0])
    n = np.array(ub) @ np.array(reference, float)
    n /= np.linalg.norm(n)
    normal = n - (n @ q) * q
    return degrees(atan2(np.cross(u, normal) @ q, u @ normal))


def spec_scan_lines(number):
    """The #L line and the data lines of one scan of the example file."""
    with open(os.path.join(EXAMPLES, "si222ag2.spec"), encoding="ascii") as f:
        lines = f.read().splitlines()
    start = lines.index(next(x for x in lines if x.startswith(f"#S {number} ")))
    body = []
    for line in lines[start + 1:]:
        if line.startswith("#S") or (not line.strip() and body):
            break
        if line.startswith("#L") or (line.strip() and not line.startswith("#")):
            body.append(line)
    return body


def synthesised_rows(reference, sense, seed):
    """Rows psi, theta, monitor, seconds, detector of the scan drawn from the calculated scan of
    the silicon deck in the frame (reference, sense, offset 0)."""
    import korva  # the built module, only for --synthesise
    run = korva.Model.from_deck(os.path.join(EXAMPLES, "si222ag2_spec.inp")).simulate(
        reference=tuple(float(x) for x in reference), psi_sense=sense, threads=2)
    if run.status != "finished":
        raise SystemExit("si222ag2_spec.inp: " + run.message)
    grid = np.linspace(run.psi[0], run.psi[-1], len(run.psi))
    psi = np.round(np.linspace(*SCAN_PSI[:2], SCAN_PSI[2] + 1), 4)
    rate = SCALE * np.interp(psi, grid, np.asarray(run.calculated, float)) + BACKGROUND
    counts = np.random.default_rng(seed).poisson(rate * SECONDS)
    return [(p, THETA, MONITOR, SECONDS, int(c)) for p, c in zip(psi, counts)]


def spec_body(rows):
    return ["#L Psi  Theta  Monitor  Seconds  Detector"] + [
        f"{p:.4f} {t:.3f} {m} {s:g} {d}" for p, t, m, s, d in rows]


def write_spec(path, o, rows=None):
    g0 = [0, 0, 0, *o["reference"]] + [0] * 21
    or0, or1 = o["or0"], o["or1"]
    g1 = (o["lattice"] + o["reciprocal"] + or0["hkl"] + or1["hkl"] + or0["angles"] + [0, 0] + or1["angles"] + [0, 0]
          + [o["wavelength"], o["wavelength"]])
    g3 = np.array(o["ub"]).ravel()
    # Q[]: H K L, LAMBDA, ALPHA, BETA, OMEGA, AZIMUTH (SPEC's: -psi of You) at the start (#P0 = or0).
    g4 = [2, 2, 2, o["wavelength"], 0, 0, 0, o["spec_azimuth"]] + [0] * 18
    lines = ["#F oriented.spec", "#E 1704067200", "#D Mon Jan 01 00:00:00 2024",
             "#C synthetic: scan 3 of examples/si222ag2.spec under a fourc header of a known orientation "
             "(tools/make_oriented_scans.py)",
             "#O0 Two Theta  Theta  Chi  Phi", "#o0 tth th chi phi", "",
             "#S 1  ascan  Psi %g %g %d %g" % (*SCAN_PSI, SECONDS), "#D Mon Jan 01 00:00:00 2024", "#T 10  (Seconds)",
             "#G0 " + text(g0), "#G1 " + text(g1), "#G3 " + text(g3), "#G4 " + text(g4), "#Q 2 2 2",
             "#P0 " + text(o["start_angles"])]
    body = spec_body(rows) if rows else spec_scan_lines(SPEC_SCAN)
    lines += [f"#N {len(body[0][3:].split('  '))}"] + body + [""]
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


def write_nexus(path, o, rows=None):
    shutil.copyfile(os.path.join(EXAMPLES, "si222ag2.nxs"), path)
    with h5py.File(path, "a") as f:
        if rows:
            data = f["entry/data"]
            data["psi"][...] = [r[0] for r in rows]
            data["monitor"][...] = [r[2] for r in rows]
            data["count_time"][...] = [r[3] for r in rows]
            data["counts"][...] = [r[4] for r in rows]
        sample = f["entry"].create_group("sample")
        sample.attrs["NX_class"] = "NXsample"
        sample["ub_matrix"] = np.array(o["ub"]).reshape(1, 3, 3)
        sample["orientation_matrix"] = np.array(o["u"]).reshape(1, 3, 3)
        sample["unit_cell_abc"] = np.array(o["lattice"][:3])
        sample["unit_cell_abc"].attrs["units"] = "Angstrom"
        sample["unit_cell_alphabetagamma"] = np.array(o["lattice"][3:])
        sample["unit_cell_alphabetagamma"].attrs["units"] = "degrees"
        instrument = f["entry"].create_group("instrument")
        instrument.attrs["NX_class"] = "NXinstrument"
        mono = instrument.create_group("monochromator")
        mono.attrs["NX_class"] = "NXmonochromator"
        mono["wavelength"] = o["wavelength"]
        mono["wavelength"].attrs["units"] = "Angstrom"


def write_deck(example, path, scan_name):
    with open(os.path.join(EXAMPLES, example), encoding="ascii") as f:
        lines = f.read().splitlines()
    lines[-1] = scan_name
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--a", type=float, default=DECK_A, help="cubic lattice constant, Angstrom")
    parser.add_argument("--wavelength", type=float, default=DECK_WAVELENGTH, help="Angstrom")
    parser.add_argument("--reference", type=float, nargs=3, default=[1.0, -1.0, 0.0], metavar=("H", "K", "L"))
    parser.add_argument("--synthesise", action="store_true",
                        help="counts from the program's calculated scan in the file's frame (needs the module)")
    parser.add_argument("--seed", type=int, default=34, help="of the Poisson noise of --synthesise")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    o = orientation(args.a, args.wavelength, args.reference)
    spec_rows = synthesised_rows(args.reference, -1, args.seed) if args.synthesise else None
    nexus_rows = synthesised_rows(args.reference, 1, args.seed) if args.synthesise else None
    if args.synthesise:
        o["synthesised"] = {"psi0": 0.0, "scale": SCALE, "background": BACKGROUND, "seconds": SECONDS,
                            "seed": args.seed, "spec_sense": -1, "nexus_sense": 1}
    write_spec(os.path.join(args.outdir, "oriented.spec"), o, spec_rows)
    write_nexus(os.path.join(args.outdir, "oriented.nxs"), o, nexus_rows)
    write_deck("si222ag2_spec.inp", os.path.join(args.outdir, "oriented_spec.inp"),
               "oriented.spec#1,monitor=Monitor,time=Seconds")
    write_deck("si222ag2_nexus.inp", os.path.join(args.outdir, "oriented_nexus.inp"),
               "oriented.nxs#/entry/data,monitor=monitor,time=count_time")
    print(json.dumps(o))


if __name__ == "__main__":
    main()

"""The psi frame of the measured scan's file: a run counts psi as the file's instrument does
(SPEC #G: its reference, psi the other way), so a scan synthesised in that frame lines up
without a hand-made shift; the deck's or the options' frame wins over the file's."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
TOOL = SOURCE / "tools" / "make_oriented_scans.py"
CLI = os.environ["KORVA_CLI"]

# A reference off the mirror lines of the 2 2 2 pattern: in the built-in frame the scan of the
# file's frame lies elsewhere, so only the file's frame lines it up.
REFERENCE = (1, 0, 3)


def make(folder, *options):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), *map(
        os.path.dirname, korva.__path__)])))
    out = subprocess.run(["/usr/bin/python3", str(TOOL), str(folder), "--synthesise", "--reference",
                          *map(str, REFERENCE), *options], check=True, capture_output=True, text=True, env=env)
    return json.loads(out.stdout)


@pytest.fixture(scope="module")
def oriented(tmp_path_factory):
    folder = tmp_path_factory.mktemp("frame")
    return folder, make(folder)


def you_psi_closed_form(a, wavelength, h, n, g):
    """Both psi (degrees) of You (1999) at which the secondary g of a cubic crystal (a in
    Angstrom) is excited with the primary h and reference n: k0 = K [-sin(theta) h^ + cos(theta)
    (cos(psi) e1 - sin(psi) e2)], e1 = unit(n's part normal to h), e2 = h^ x e1, |k0 + g| = K."""
    k = 1.0 / wavelength
    hv, nv, gv = (np.asarray(v, float) / a for v in (h, n, g))
    hu = hv / np.linalg.norm(hv)
    e1 = nv - (nv @ hu) * hu
    e1 /= np.linalg.norm(e1)
    e2 = np.cross(hu, e1)
    sin_t = np.linalg.norm(hv) * wavelength / 2.0
    cos_t = np.sqrt(1.0 - sin_t ** 2)
    g1, g2 = gv @ e1, gv @ e2
    c = (2.0 * k * sin_t * (gv @ hu) - gv @ gv) / (2.0 * k * cos_t)
    phi = np.degrees(np.arctan2(g2, g1))
    half = np.degrees(np.arccos(np.clip(c / np.hypot(g1, g2), -1.0, 1.0)))
    return [-phi + half, -phi - half]


def folded(d):
    return (d + 180.0) % 360.0 - 180.0


def test_events_are_placed_in_the_files_frame(oriented):
    folder, known = oriented
    sim = korva.Model.from_deck(str(folder / "oriented_spec.inp")).simulate(threads=2)
    assert sim.status == "finished", sim.message
    assert sim.frame_source == "SPEC #G"
    assert sim.reference == tuple(float(x) for x in REFERENCE) and sim.psi_sense == -1 and sim.psi_offset == 0
    assert (" psi frame: the file's (reference 1 0 3, sense -1, offset 0 degrees): the calculated psi is counted "
            "as the measured scan's") in sim.report
    assert "   reference n : 1 0 3" in sim.report and "   psi sense   : -1" in sim.report
    events = sim.events[sim.events["wavelength_pass"] == 1]
    assert len(events) > 5
    a = known["lattice"][0]
    for e in events:
        g = tuple(int(i) for i in e["secondary"])
        # SPEC counts psi the other way: -psi of You about the same reference.
        spec = [-p for p in you_psi_closed_form(a, float(e["wavelength"]), (2, 2, 2), REFERENCE, g)]
        assert min(abs(folded(float(e["psi"]) - p)) for p in spec) < 0.001, (g, float(e["psi"]), spec)


def fit_psi0(deck, *options):
    out = subprocess.run([CLI, "fit", str(deck), "--no-page", *options], capture_output=True, text=True,
                         timeout=300, cwd=deck.parent)
    if out.returncode != 0:
        return None, out.stdout + out.stderr
    line = next(x for x in out.stdout.splitlines() if x.split()[:1] == ["psi0"])
    return float(line.split()[2]), out.stdout


def test_korva_fit_lines_the_spec_scan_up_by_the_files_frame(oriented):
    folder, known = oriented
    assert known["synthesised"]["psi0"] == 0.0
    psi0, text = fit_psi0(folder / "oriented_spec.inp")
    assert psi0 is not None and abs(psi0) < 0.002, text
    # The options' frame wins: the built-in frame of 2 2 2 (You's psi about 1 -1 0) does not
    # read the file's orientation, and the scan does not line up.
    builtin, text = fit_psi0(folder / "oriented_spec.inp", "--reference", "1", "-1", "0")
    assert builtin is None or abs(builtin) > 0.002, text


def test_nexus_names_no_reference_so_the_user_gives_it(oriented):
    folder, _ = oriented
    sim = korva.Model.from_deck(str(folder / "oriented_nexus.inp")).simulate(threads=2)
    assert sim.frame_source == "built-in" and sim.reference is None
    assert " psi frame: the file names no azimuthal reference: psi is counted by the built-in rule" in sim.report
    assert sim.measured_orientation.psi_sense == 1
    # The file's sense and offset are You's (+1, 0): the instrument's reference completes the frame.
    psi0, text = fit_psi0(folder / "oriented_nexus.inp", "--reference", *map(str, REFERENCE))
    assert psi0 is not None and abs(psi0) < 0.002, text
    plain, text = fit_psi0(folder / "oriented_nexus.inp")
    assert plain is None or abs(plain) > 0.002, text


def test_where_the_frame_comes_from(oriented):
    folder, _ = oriented
    model = korva.Model.from_deck(str(folder / "oriented_spec.inp"))
    given = model.simulate(threads=2, reference=(1, -1, 0))
    assert given.frame_source == "option" and given.reference == (1.0, -1.0, 0.0) and given.psi_sense == 1
    assert (" psi frame: the deck's or the options' (reference 1 -1 0, sense +1, offset 0 degrees), not the "
            "file's (reference 1 0 3, sense -1, offset 0 degrees)") in given.report
    # Only the offset given: the user's frame (the built-in rule, offset 0.5), not the file's.
    offset = model.with_azimuth(psi_offset=0.5).simulate(threads=2)
    assert offset.frame_source == "deck" and offset.reference is None and offset.psi_offset == 0.5
    plain = korva.Model.from_deck(str(SOURCE / "examples" / "si222ag2_spec.inp")).simulate(threads=2)
    assert plain.frame_source == "built-in" and " psi frame:" not in plain.report


def test_a_lattice_that_differs_is_warned_of_and_the_frame_still_used(tmp_path):
    make(tmp_path, "--a", "5.45", "--wavelength", "0.56")
    sim = korva.Model.from_deck(str(tmp_path / "oriented_spec.inp")).simulate(threads=2)
    assert "the file's lattice (a b c 5.45 5.45 5.45" in sim.report and "the file's wavelength 0.56 Angstrom differs" in sim.report
    assert sim.frame_source == "SPEC #G" and sim.psi_sense == -1


def test_a_reference_along_h_is_refused_with_a_warning(tmp_path):
    out = subprocess.run(["/usr/bin/python3", str(TOOL), str(tmp_path), "--reference", "1", "1", "1"],
                         check=True, capture_output=True, text=True)
    assert json.loads(out.stdout)["reference"] == [1, 1, 1]
    sim = korva.Model.from_deck(str(tmp_path / "oriented_spec.inp")).simulate(threads=2)
    assert sim.status == "finished" and sim.frame_source == "built-in" and sim.reference is None
    line = next(x for x in sim.report.splitlines() if "cannot set psi" in x)
    assert line.startswith(" warning: oriented.spec: the file's azimuthal reference 1 1 1 cannot set psi (")
    assert line.endswith("): psi is counted by the built-in rule")

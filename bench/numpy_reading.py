#!/usr/bin/python3
"""A plain vectorised numpy reading of the engine's main formulas, timed against the program.

Reads the crystal and scan that korva_bench writes (one value per token, see write_crystal in
bench/whole_run_bench.cpp) and does what a scientist would write with numpy: the search of the
index box with the same rejection tests, structure factors of every secondary and coupling
reflection summed over operators and atoms with anisotropic temperature factors and f', f'',
kinematic event intensities (|F'|^2 |F''|^2 over the Lorentz width, no absorption, extinction
or polarisation) for each wavelength pass of the run (both components of a K-alpha doublet,
each with its weight, as the program does), and the scan: every event's pseudo-Voigt profile (no cut-off) summed over
every step. Prints the seconds of each stage and the sum of the scan as a check.

As a scientist would write it: each distinct reflection's structure factor is computed once
(np.unique), the scan is summed in single precision like the program's, and with a second
argument N only the N strongest events go into the scan (the program adds only the events above
its intensity threshold; the benchmark passes the count its report gives).

    numpy_reading.py CRYSTAL.txt [N]
"""
import sys
import time

import numpy as np


def read(path):
    tok = open(path).read().split()
    pos = [0]

    def nxt(n=1, f=float):
        v = [f(t) for t in tok[pos[0]:pos[0] + n]]
        pos[0] += n
        return v if n > 1 else v[0]

    c = {}
    c["cell"] = nxt(6)
    c["lam"] = nxt()
    c["hkl"] = nxt(3, int)
    c["psia"], c["psie"], c["zsw"] = nxt(3)
    c["ic"] = nxt(f=int)
    ns = nxt(f=int)
    c["R"] = np.array([nxt(9) for _ in range(ns)]).reshape(ns, 3, 3)
    c["T"] = np.array([nxt(3) for _ in range(ns)]).reshape(ns, 3)
    na = nxt(f=int)
    atoms = np.array([nxt(11) for _ in range(na)]).reshape(na, 11)  # table, w, x y z, 6 betas
    c["atoms"] = atoms
    nt = nxt(f=int)
    c["tables"] = np.array([nxt(16) for _ in range(nt)]).reshape(nt, 16)  # 14 coeffs, f', f''
    # The wavelength passes (wavelength, weight); one pass at lam when the file has none.
    c["passes"] = [(c["lam"], 1.0)]
    if pos[0] < len(tok):
        c["passes"] = [tuple(nxt(2)) for _ in range(nxt(f=int))]
    return c


def metric(cell):
    a, b, cc, al, be, ga = cell
    al, be, ga = np.radians([al, be, ga])
    A = np.array([[a, 0, 0], [b * np.cos(ga), b * np.sin(ga), 0], [0, 0, 0]])
    cx = cc * np.cos(be)
    cy = cc * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    A[2] = [cx, cy, np.sqrt(cc * cc - cx * cx - cy * cy)]
    return np.linalg.inv(A).T  # rows: reciprocal basis vectors (1/Angstrom)


def form_factor(tab, s):
    c = tab
    s2 = s * s
    f = c[0] * np.exp(-c[1] * s2) + c[2] * np.exp(-c[3] * s2) + c[4] * np.exp(-c[5] * s2) + \
        c[6] * np.exp(-c[7] * s2) + c[8]
    hi = np.exp(c[9] + c[10] * s + 0.1 * c[11] * s2 + 0.01 * c[12] * s2 * s)
    return np.maximum(np.where(s <= c[13], f, hi) + c[14], 0.0)


def structure_factors(c, hkl, stl):
    out = np.empty(len(hkl), dtype=complex)
    at = c["atoms"]
    jf = at[:, 0].astype(int) - 1
    w, x, b = at[:, 1], at[:, 2:5], at[:, 5:11]
    tabs = c["tables"]
    for i0 in range(0, len(hkl), 4096):
        h = hkl[i0:i0 + 4096].astype(float)
        s = stl[i0:i0 + 4096]
        f = np.stack([form_factor(t, s) for t in tabs], axis=1)  # refl x tables
        fc = (f + 1j * tabs[:, 15][None, :])[:, jf]                # refl x atoms
        acc = np.zeros((len(h), len(w)), dtype=complex)
        for R, T in zip(c["R"], c["T"]):
            h1 = np.trunc(h @ R)
            phi = 2 * np.pi * (h1 @ x.T + (h @ T)[:, None])
            hh = np.stack([h1[:, 0] ** 2, h1[:, 1] ** 2, h1[:, 2] ** 2, 2 * h1[:, 0] * h1[:, 1],
                           2 * h1[:, 0] * h1[:, 2], 2 * h1[:, 1] * h1[:, 2]], axis=1)
            temp = np.exp(-(hh @ b.T))
            acc += temp * (2 * np.cos(phi) if c["ic"] == 1 else np.exp(1j * phi))
        out[i0:i0 + 4096] = (fc * acc * w[None, :]).sum(axis=1)
    return out


def search(c, B, s, u, ref, ref2, lam):
    """The secondary reflections whose circle about h crosses the Ewald sphere at wavelength lam:
    rows of h k l, azimuth and half-angle (degrees), |h'|^2 and rho^2."""
    k = 1 / lam
    theta = np.arcsin(lam * s / 2)
    cc = np.cos(theta) / lam
    bound = [int(2 * e / lam) for e in c["cell"][:3]]
    found = []
    for h in np.arange(-bound[0], bound[0] + 1):
        kk, ll = np.meshgrid(np.arange(-bound[1], bound[1] + 1), np.arange(-bound[2], bound[2] + 1), indexing="ij")
        idx = np.stack([np.full(kk.size, h), kk.ravel(), ll.ravel()], axis=1)
        v = idx.astype(float) @ B
        p = v @ u
        len2 = (v * v).sum(axis=1)
        rho2 = len2 - p * p
        dz2 = (s / 2 - p) ** 2
        rp2 = k * k - dz2
        with np.errstate(divide="ignore", invalid="ignore"):
            cosb = (cc * cc + rho2 - rp2) / (2 * cc * np.sqrt(rho2))
        ok = (p >= s / 2 - k) & (p <= s / 2 + k) & (len2 <= 4 * k * k) & (rho2 >= 1e-6) & (np.abs(cosb) <= 1)
        ok &= ~np.all(idx == 0, axis=1)
        if ok.any():
            sel = idx[ok]
            az = np.degrees(np.arctan2(v[ok] @ ref2, v[ok] @ ref))
            beta = np.degrees(np.arccos(cosb[ok]))
            found.append(np.column_stack([sel, az, beta, len2[ok], rho2[ok]]))
    return np.concatenate(found) if found else np.zeros((0, 7))


def main():
    c = read(sys.argv[1])
    t = {"search": 0.0, "structure factors": 0.0, "intensities": 0.0}
    B = metric(c["cell"])
    hp = np.array(c["hkl"], float) @ B
    s = np.linalg.norm(hp)
    u = hp / s
    ref = np.cross(u, [0.0, 0.0, 1.0] if abs(u[2]) < 0.9 else [1.0, 0.0, 0.0])
    ref /= np.linalg.norm(ref)
    ref2 = np.cross(u, ref)
    passes = []
    for lam, wgt in c["passes"]:
        t0 = time.perf_counter()
        passes.append((lam, wgt, search(c, B, s, u, ref, ref2, lam)))
        t["search"] += time.perf_counter() - t0

    # Every distinct reflection once, over both passes: secondary and coupling reflections recur
    # across events and passes.
    t0 = time.perf_counter()
    hs_all = [ev[:, 0:3].astype(int) for _, _, ev in passes]
    hc_all = [np.array(c["hkl"])[None, :] - hs for hs in hs_all]
    allh = np.concatenate(hs_all + hc_all)
    stl_all = np.linalg.norm(allh.astype(float) @ B, axis=1) / 2
    uniq, first, inverse = np.unique(allh, axis=0, return_index=True, return_inverse=True)
    F = structure_factors(c, uniq, stl_all[first])[inverse.ravel()]
    t["structure factors"] += time.perf_counter() - t0

    t0 = time.perf_counter()
    psi, inten, width = [], [], []
    n_s = sum(len(h) for h in hs_all)
    at = 0
    for (lam, wgt, ev), hs in zip(passes, hs_all):
        Fs, Fc = F[at:at + len(hs)], F[n_s + at:n_s + at + len(hs)]
        at += len(hs)
        rho = np.sqrt(ev[:, 6])
        w = 0.02 + 0.001 / np.maximum(rho * lam, 1e-3)  # degrees
        lorentz = 1 / np.maximum(np.abs(np.sin(np.radians(ev[:, 4]))), 1e-3)
        i = wgt * np.abs(Fs) ** 2 * np.abs(Fc) ** 2 * lam ** 3 * lorentz * 1e-12
        p = np.concatenate([ev[:, 3] + ev[:, 4], ev[:, 3] - ev[:, 4]])
        psi.append((p + 180) % 360 - 180)
        inten.append(np.concatenate([i, i]))
        width.append(np.concatenate([w, w]))
    psi, inten, width = np.concatenate(psi), np.concatenate(inten), np.concatenate(width)
    t["intensities"] += time.perf_counter() - t0

    t0 = time.perf_counter()
    if len(sys.argv) > 2 and int(sys.argv[2]) < len(psi):
        strongest = np.argpartition(-inten, int(sys.argv[2]))[:int(sys.argv[2])]
        psi, inten, width = psi[strongest], inten[strongest], width[strongest]
    psi, inten, width = (a.astype(np.float32) for a in (psi, inten, width))
    steps = (c["psia"] + np.arange(int(round((c["psie"] - c["psia"]) * c["zsw"])) + 1) / c["zsw"]).astype(np.float32)
    scan = np.zeros_like(steps)
    m = 0.5
    for i0 in range(0, len(psi), 256):
        x = steps[None, :] - psi[i0:i0 + 256, None]
        w = width[i0:i0 + 256, None]
        prof = np.float32(m / np.pi) / w / (1 + (x / w) ** 2) + \
            np.float32((1 - m) * 0.4697) / w * np.exp(np.float32(-0.5) * (x / (np.float32(0.8493) * w)) ** 2)
        scan += (inten[i0:i0 + 256, None] * prof).sum(axis=0)
    t["scan"] = time.perf_counter() - t0
    print("passes %d events %d reflections %d steps %d" % (len(passes), len(psi), len(allh), len(steps)))
    for name, v in t.items():
        print("%-18s %.3f s" % (name, v))
    print("total %.3f s scan sum %.6g" % (sum(t.values()), scan.sum()))


if __name__ == "__main__":
    main()

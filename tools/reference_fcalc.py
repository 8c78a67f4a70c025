#!/usr/bin/python3
"""Reference structure factors for the structure-factor tests, computed independently.

Symmetry comes from gemmi (the full space group, centring and inversion included); every
atom is expanded to its distinct sites in the cell, and F is summed site by site with the
anisotropic temperature factor transformed as beta' = R beta R^T. Scattering-factor
coefficients and f', f'' are read from the atom data file. Only the numbers printed here
are used (pasted into tests/crystal/structure_factor_test.cpp); the program never runs this.

Run: /usr/bin/python3 tools/reference_fcalc.py [path/to/atoms.tsv]
"""
import cmath
import math
import sys

import gemmi

ATOMS = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/atoms.tsv"


def load_atoms(path):
    rows = {}
    with open(path) as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            v = dict(zip(head, line.rstrip("\n").split("\t")))
            rows[v["symbol"]] = v
    return rows


TABLE = load_atoms(ATOMS)


def f0(symbol, s):
    r = TABLE[symbol]
    if s <= float(r["s_lim"]):
        g = [float(r[k]) for k in ("a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4")]
        return sum(g[2 * i] * math.exp(-g[2 * i + 1] * s * s) for i in range(4)) + float(r["c"])
    a = [float(r[k]) for k in ("ha_a0", "ha_a1", "ha_a2", "ha_a3")]
    return math.exp(a[0] + a[1] * s + a[2] * s * s / 10 + a[3] * s ** 3 / 100)


def dispersion(symbol, radiation):
    r = TABLE[symbol]
    return float(r[radiation + "_fp"]), float(r[radiation + "_fpp"])


def beta_matrix(b):
    b11, b22, b33, b12, b13, b23 = b
    return [[b11, b12, b13], [b12, b22, b23], [b13, b23, b33]]


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def transpose(a):
    return [[a[j][i] for j in range(3)] for i in range(3)]


def sites(sg, xyz, beta):
    """Distinct sites of the orbit of xyz with their transformed beta tensors."""
    out = []
    for op in sg.operations():
        rot = [[x / op.DEN for x in row] for row in op.rot]
        tr = [x / op.DEN for x in op.tran]
        p = [sum(rot[i][j] * xyz[j] for j in range(3)) + tr[i] for i in range(3)]
        p = [x - math.floor(x) for x in p]
        dup = False
        for q, _ in out:
            d = [(p[i] - q[i]) - round(p[i] - q[i]) for i in range(3)]
            if max(abs(x) for x in d) < 1e-4:
                dup = True
                break
        if not dup:
            out.append((p, mat_mul(mat_mul(rot, beta_matrix(beta)), transpose(rot))))
    return out


def structure_factor(sg, cell, atoms, hkl):
    """atoms: (symbol, f', f'', afact, xyz, beta6). Returns |F|, phase, s."""
    s = math.sqrt(cell.calculate_1_d2(list(hkl))) / 2
    n_general = len(list(sg.operations()))
    total = 0j
    for sym, fp, fpp, afact, xyz, beta in atoms:
        orbit = sites(sg, xyz, beta)
        weight = afact * n_general / len(orbit)
        f = max(f0(sym, s) + fp, 0.0) + 1j * fpp
        for p, bm in orbit:
            t = math.exp(-sum(hkl[i] * bm[i][j] * hkl[j] for i in range(3) for j in range(3)))
            total += weight * f * t * cmath.exp(2j * math.pi * sum(hkl[i] * p[i] for i in range(3)))
    ph = math.atan2(total.imag, total.real)
    if ph < -0.001:
        ph += 2 * math.pi
    return abs(total), ph, s


def report(name, sg_name, cell, atoms, reflections):
    sg = gemmi.SpaceGroup(sg_name)
    print(f"// {name}: {sg_name} ({sg.number}), {len(list(sg.operations()))} general positions")
    for hkl in reflections:
        fa, ph, s = structure_factor(sg, cell, atoms, hkl)
        print(f"  {{{hkl[0]}, {hkl[1]}, {hkl[2]}, {s:.7f}f, {fa:.6g}, {ph:.6f}}},")


def yig():
    cell = gemmi.UnitCell(12.38, 12.38, 12.38, 90, 90, 90)
    iso = lambda b: (b, b, b, 0, 0, 0)
    atoms = []
    for sym, afact, xyz, b in (("Y3+", 0.25, (0.125, 0.0, 0.25), 0.0004909),
                               ("Fe3+", 0.16667, (0.0, 0.0, 0.0), 0.0005728),
                               ("Fe3+", 0.25, (0.375, 0.0, 0.25), 0.0005564),
                               ("O1-", 1.0, (-0.0271, 0.0568, 0.1504), 0.0006873)):
        fp, fpp = dispersion(sym, "ag")
        atoms.append((sym, fp, fpp, afact, xyz, iso(b)))
    report("YIG, Ag radiation", "I a -3 d", cell, atoms,
           [(0, 0, 0), (4, 0, 0), (2, 1, 1), (4, 2, 0), (6, 4, 2), (8, 4, 0), (8, 8, 0),
            (14, 6, 2), (8, 8, 2), (1, 0, 0), (2, 0, 0), (0, 1, 1), (6, 6, 2), (20, 20, 6),
            (0, 0, 38)])


def silicon():
    cell = gemmi.UnitCell(5.4298, 5.4298, 5.4298, 90, 90, 90)
    atoms = [("Siva", 0.0522, 0.0431, 8 / 192, (0.125, 0.125, 0.125), (0.0039, 0.0039, 0.0039, 0, 0, 0))]
    report("Si, synchrotron f' f'' as read", "F d -3 m:2", cell, atoms,
           [(0, 0, 0), (1, 1, 1), (2, 2, 0), (3, 1, 1), (4, 0, 0), (15, 15, 15), (2, 2, 2),
            (4, 4, 2), (6, 0, 0), (10, 10, 2)])


def p212121():
    cell = gemmi.UnitCell(5.1, 7.3, 9.2, 90, 90, 90)
    fe = dispersion("Fe3+", "cu")
    o = dispersion("O1-", "cu")
    atoms = [("Fe3+", fe[0], fe[1], 1.0, (0.12, 0.23, 0.34), (0.004, 0.003, 0.002, 0.0005, -0.0003, 0.0002)),
             ("O1-", o[0], o[1], 1.0, (0.41, 0.07, 0.29), (0.006, 0.004, 0.003, -0.001, 0.0004, 0.0006))]
    report("P 21 21 21, Cu radiation, anisotropic", "P 21 21 21", cell, atoms,
           [(1, 2, 3), (-1, -2, -3), (2, 1, 1), (3, 4, 5), (0, 2, 0), (3, 0, 0), (0, 5, 0), (0, 0, 7)])


def p21c():
    cell = gemmi.UnitCell(6.2, 8.1, 7.4, 90, 104.5, 90)
    cu = dispersion("Cu", "cu")
    c = dispersion("C", "cu")
    atoms = [("Cu", cu[0], cu[1], 1.0, (0.21, 0.13, 0.37), (0.005, 0.004, 0.006, 0.0007, 0.001, -0.0004)),
             ("C", c[0], c[1], 1.0, (0.05, 0.42, 0.18), (0.008, 0.006, 0.007, 0.0, 0.0015, 0.0))]
    report("P 1 21/c 1, Cu radiation, anisotropic", "P 1 21/c 1", cell, atoms,
           [(1, 1, 0), (1, 2, -1), (2, 3, 1), (-2, 0, 2), (0, 3, 0), (0, 5, 0), (1, 0, 1), (-2, 0, 3),
            (0, 0, 1)])


def c2c():
    cell = gemmi.UnitCell(9.8, 6.1, 8.7, 90, 97.0, 90)
    fe = dispersion("Fe", "mo")
    atoms = [("Fe", fe[0], fe[1], 1.0, (0.11, 0.27, 0.39), (0.003, 0.005, 0.004, 0.0004, 0.0006, -0.0002))]
    report("C 1 2/c 1, Mo radiation, anisotropic", "C 1 2/c 1", cell, atoms,
           [(1, 1, 0), (2, 2, 1), (1, 0, 0), (2, 1, 1), (3, 4, 2), (12, 7, 5)])


if __name__ == "__main__":
    yig()
    silicon()
    p212121()
    p21c()
    c2c()

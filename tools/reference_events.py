#!/usr/bin/python3
"""Reference values of multiple-diffraction event intensities, computed independently.

Reads an input deck and the table files of src/crystal/tables/data/, and computes from the
physical formulas, in double precision, for the primary reflection of a wavelength pass and
for chosen secondary reflections h' (coupling reflection h - h'): Bragg angles, structure
factors, absorption, Lorentz, polarisation and extinction factors, widths and the gain and
loss intensities. Only the printed numbers are used (pasted into
tests/engine/event_reference_test.cpp); the program never runs this script.

Independent of the program's code: the structure factor sums over the complete space group
from gemmi (or the deck's operators with their inversion partners), the polarisation factors
are formed with explicit wave and polarisation vectors, and the Ewald-sphere geometry is
worked out with plain vectors; differences of nearly equal distances are formed without
cancellation. Deck numbers, the cosine of the crossing half-angle and the crossing angle BETA,
which the program holds as 32-bit floats, are rounded to 32 bits here too; everything else is
double. The `--list` mode enumerates every h' whose circle crosses the sphere in a pass (its
count, doubled, is the program's number of events in a 360 degree scan).

Run: /usr/bin/python3 tools/reference_events.py              (the reference cases)
     /usr/bin/python3 tools/reference_events.py --list DECK [PASS] (every crossing of a pass)
"""
import cmath
import math
import os
import re
import sys

import gemmi
import numpy as np

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DATA = os.path.join(ROOT, "src", "crystal", "tables", "data")

DEG = 57.29578      # degrees per radian, as the program writes it
RAD = 0.0174533     # radians per degree
HALF_RAD = 0.00872665  # pi/360: half of an angle in degrees, in radians
ABSENT = 0.001      # a structure-factor modulus at or below this counts as absent


def f32(x):
    return float(np.float32(x))


# ---------------------------------------------------------------- tables

def read_tsv(name):
    with open(os.path.join(DATA, name)) as f:
        head = f.readline().rstrip("\n").split("\t")
        return head, [line.rstrip("\n").split("\t") for line in f if line.strip()]


def grid_table(name):
    """Rows of a grid table (first column the row value, then theta = 0, 5, ..., 90)."""
    _, rows = read_tsv(name)
    return [[float(v) for v in r[1:20]] for r in rows]


SPHERE = grid_table("sphere_absorption.tsv")   # A*(mu R, theta)
EXTINCTION = grid_table("extinction.tsv")      # y(x, theta)


def atom_rows():
    head, rows = read_tsv("atoms.tsv")
    return {r[0]: dict(zip(head, r)) for r in rows}


ATOMS = atom_rows()


def victoreen_rows():
    head, rows = read_tsv("victoreen.tsv")
    return {int(r[0]): dict(zip(head, r)) for r in rows}


VICTOREEN = victoreen_rows()

TUBES = {  # alam1, dlam1, alam2, dlam2, cos 2 theta of the monochromator
    "Cu": (1.540598, 0.000306, 1.544426, 0.000413, 0.89423),
    "Mo": (0.7093, 0.00041, 0.71359, 0.00045, 0.97749),
    "Ag": (0.55942, 0.00048, 0.563811, 0.00052, 0.986),
}


# ---------------------------------------------------------------- deck

class Lines:
    """Free-format reading: a statement starts on a fresh line and takes as many lines as it needs."""

    def __init__(self, path):
        with open(path) as f:
            self.lines = f.read().splitlines()
        self.i = 0

    def line(self):
        s = self.lines[self.i]
        self.i += 1
        return s

    def values(self, n):
        out = []
        while len(out) < n:
            out += [t for t in re.split(r"[ ,\t]+", self.line().strip()) if t]
        return out[:n]


class Deck:
    def __init__(self, path):
        r = Lines(path)
        self.title = r.line()
        r.line()
        self.cell = [f32(v) for v in r.values(6)]
        self.radiation(r.line()[:72])
        self.diverp, self.divers, rk, self.radius, self.eta = [f32(v) for v in r.values(5)]
        self.rkugel = f32(rk * f32(1.0e-4))  # cm
        if self.radkind > 0:
            self.dlam1 = math.sqrt((self.diverp * RAD / math.tan(self.thmono)) ** 2 + self.darwin ** 2)
        self.psia, self.psie = [f32(v) for v in r.values(6)[:2]]
        self.nr, self.na, self.nf = [int(v) for v in r.values(3)]
        self.ops = None
        if self.nr > 230:
            head = r.values(2)
            self.ic, ns = int(head[0]), int(head[1])
            v = [float(x) for x in r.values(12 * ns)]
            self.ops = []
            for n in range(ns):
                t1, a, b, c, t2, d, e, f, t3, g, h, i = v[12 * n:12 * n + 12]
                self.ops.append(([[a, b, c], [d, e, f], [g, h, i]], [t1, t2, t3]))
        self.tables = []
        for _ in range(self.nf):
            s = r.line().ljust(24)
            sym = s[0:4].strip()
            fp = f32(s[4:14]) if s[4:14].strip() else 0.0
            fpp = f32(s[14:24]) if s[14:24].strip() else 0.0
            if self.radtype in ("Cu", "Mo", "Ag"):
                row = ATOMS[sym]
                key = self.radtype.lower()
                fp, fpp = f32(row[key + "_fp"]), f32(row[key + "_fpp"])
            self.tables.append((sym, fp, fpp))
        self.atoms = []
        for _ in range(self.na):
            v = [f32(x) for x in r.values(11)]
            self.atoms.append((int(v[0]), v[1], v[2:5], v[5:11]))
        v = r.values(7)
        self.hkl = tuple(int(x) for x in v[:3])
        self.f_deck, self.phi_deck = f32(v[3]), f32(v[4])

    def radiation(self, text):
        kind = text[:2]
        if kind in TUBES:
            self.radtype, self.radkind, self.pol = kind, 0, 0
            a1, d1, a2, d2, self.cos2thm = TUBES[kind]
            self.alam1, self.dlam1, self.flam1 = f32(a1), f32(d1), 1.0
            self.alam2, self.dlam2, self.flam2 = f32(a2), f32(d2), 0.5
            self.I0 = 2.0e9
        elif kind in ("1 ", "2 "):
            v = text.split()
            self.radtype, self.radkind = "dl", int(v[0])
            self.pol = 1 if self.radkind == 1 else -1
            self.alam1 = f32(v[1])
            amono = f32(v[2])
            hm, km, lm = int(v[3]), int(v[4]), int(v[5])
            fmono = f32(v[6])
            s = math.sqrt(hm * hm + km * km + lm * lm) / amono
            self.thmono = math.asin(s * self.alam1 * 0.5)
            self.darwin = 2 * 1000 * fmono * 2.817938 / (amono ** 3 * s * s * 1.0e8)
            self.flam1, self.alam2, self.dlam2, self.flam2 = 1.0, 0.0, 0.0, 0.0
            self.cos2thm = 1.0
            self.I0 = 1.1e10 if self.alam1 == f32(1.275) else 1.0e10
        else:
            raise SystemExit("explicit wavelengths are not needed by the reference cases")


# ---------------------------------------------------------------- crystal

class Crystal:
    def __init__(self, deck):
        self.deck = deck
        a, b, c, al, be, ga = deck.cell
        self.cell = gemmi.UnitCell(a, b, c, al, be, ga)
        self.vol = self.cell.volume
        rec = self.cell.reciprocal()
        ar, br, cr = rec.a, rec.b, rec.c
        ca, cb, cg = (math.cos(math.radians(x)) for x in (rec.alpha, rec.beta, rec.gamma))
        self.G = np.array([[ar * ar, ar * br * cg, ar * cr * cb],
                           [ar * br * cg, br * br, br * cr * ca],
                           [ar * cr * cb, br * cr * ca, cr * cr]])
        self.ops = self.group_operations()
        self.relam = deck.alam1 * 2.817938 * 1000 / self.vol  # 1/cm per unit of |F|
        f000 = self.structure_factor((0, 0, 0))
        if all(t[2] != 0 for t in deck.tables):
            self.mu = 2 * self.relam * f000.imag
        else:
            self.mu = self.victoreen_mu()
        self.muR = self.mu * deck.rkugel

    def group_operations(self):
        """All (R, t) of the space group, centring and inversion partners included."""
        d = self.deck
        if d.ops is not None:
            ops = [(np.array(R, float), np.array(t, float)) for R, t in d.ops]
            if d.ic == 1:
                ops += [(-R, -t) for R, t in ops]
            return ops
        cands = [sg for sg in gemmi.spacegroup_table() if sg.number == d.nr]
        pick = next((sg for sg in cands if sg.ext in ("2", "R")), cands[0])
        return [(np.array(op.rot, float) / op.DEN, np.array(op.tran, float) / op.DEN)
                for op in pick.operations()]

    def length_sq(self, hkl):
        h = np.array(hkl, float)
        return float(h @ self.G @ h)

    def f0(self, sym, s):
        r = ATOMS[sym]
        if s <= float(r["s_lim"]):
            g = [float(r[k]) for k in ("a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4")]
            return sum(g[2 * i] * math.exp(-g[2 * i + 1] * s * s) for i in range(4)) + float(r["c"])
        a0, a1, a2, a3 = (float(r[k]) for k in ("ha_a0", "ha_a1", "ha_a2", "ha_a3"))
        return math.exp(a0 + a1 * s + a2 * s * s / 10 + a3 * s ** 3 / 100)

    def structure_factor(self, hkl):
        """Complex F: every atom of the deck (with its multiplier) under every group operation."""
        s = math.sqrt(self.length_sq(hkl)) / 2
        if s > 6.0:
            return 0j
        h = np.array(hkl, float)
        total = 0j
        for fnr, afact, xyz, bt in self.deck.atoms:
            sym, fp, fpp = self.deck.tables[fnr - 1]
            f = complex(max(self.f0(sym, s) + fp, 0.0), fpp)
            b11, b22, b33, b12, b13, b23 = bt
            beta = np.array([[b11, b12, b13], [b12, b22, b23], [b13, b23, b33]])
            x = np.array(xyz, float)
            for R, t in self.ops:
                hr = h @ R
                temp = math.exp(-float(hr @ beta @ hr))
                total += afact * f * temp * cmath.exp(2j * math.pi * float(h @ (R @ x + t)))
        return total

    def modulus_phase(self, hkl):
        F = self.structure_factor(hkl)
        ph = math.atan2(F.imag, F.real) if abs(F) > 0 else 0.0
        if ph < -0.001:
            ph += 2 * math.pi
        return abs(F), ph

    def victoreen_mu(self):
        d = self.deck
        lam = d.alam1
        k = 0.0242621 / lam
        L = math.log(1 + 2 * k)
        sigma = 0.30044827 * ((1 + k) / k ** 2 * (2 * (1 + k) / (1 + 2 * k) - L / k) + L / (2 * k)
                              - (1 + 3 * k) / (1 + 2 * k) ** 2)
        count = {}
        nops = len(self.ops)
        for fnr, afact, _, _ in d.atoms:
            count[fnr] = count.get(fnr, 0.0) + afact * nops
        total = 0.0
        for j, (sym, _, _) in enumerate(d.tables, 1):
            Z = int(ATOMS[sym]["Z"])
            rec = VICTOREEN[Z]
            A = float(rec["A"])
            lo = 0.0
            murho = None
            for i in range(1, 6):
                e = float(rec["e%d" % i])
                if e > 0 and lo < lam < e or (i == 1 and lam < e):
                    murho = float(rec["C%d" % i]) * lam ** 3 - float(rec["D%d" % i]) * lam ** 4 + sigma * Z / A
                    break
                if e > 0:
                    lo = e
            total += A * murho * count.get(j, 0.0) * 0.16604207
        return total * 10 / self.vol


# ---------------------------------------------------------------- corrections

def sphere_absorption(muR, theta_deg):
    """A* of a sphere, bilinear in the table at or below (mu R, theta)."""
    if muR >= 31.5:
        return 1.0
    if muR < 10:
        i = int(10 * muR)
        row, m0, g = i, 0.1 * i, 10
    else:
        i = int(2 * (muR - 10))
        row, m0, g = 100 + i, 10 + 0.5 * i, 2
    col = int(theta_deg / 5)
    wt = (theta_deg - 5 * col) / 5
    p = SPHERE[row][col] + (SPHERE[row][col + 1] - SPHERE[row][col]) * wt
    q = SPHERE[row + 1][col] + (SPHERE[row + 1][col + 1] - SPHERE[row + 1][col]) * wt
    return p + (q - p) * (muR - m0) * g


def extinction(x, theta_deg):
    """Primary extinction y of a spherical block, bilinear in the table at or below (x, theta)."""
    i = int(10 * x)
    j = int(theta_deg / 5)
    dt = (theta_deg - 5 * j) / 5
    y1 = EXTINCTION[i][j] + (EXTINCTION[i][j + 1] - EXTINCTION[i][j]) * dt
    y2 = EXTINCTION[i + 1][j] + (EXTINCTION[i + 1][j + 1] - EXTINCTION[i + 1][j]) * dt
    return y1 + (x - 0.1 * i) * 10 * (y2 - y1)


def polarisation(thP, thS, thC, e):
    """Polarisation factors of the three scattering steps of an event for incident state e.

    Wave vectors: k0 along x, the primary beam kP in the x-y plane, the secondary beam kS at
    2 thS from k0 and 2 thC from kP. Returns polprim, polsec, polcp, polcs, polcos."""
    kP = np.array([math.cos(2 * thP), math.sin(2 * thP), 0.0])
    cpsi = (math.cos(2 * thC) - math.cos(2 * thP) * math.cos(2 * thS)) / (math.sin(2 * thS) * math.sin(2 * thP))
    psi = math.acos(max(-1.0, min(1.0, cpsi)))
    kS = np.array([math.cos(2 * thS), math.sin(2 * thS) * math.cos(psi), math.sin(2 * thS) * math.sin(psi)])
    e = np.array(e, float)

    def scatter(k, v):  # field radiated along k by a dipole along v
        return np.cross(k, np.cross(k, v))

    uP = scatter(kP, e)
    w = scatter(kS, e)
    uC = scatter(kP, w / np.linalg.norm(w))
    m = scatter(kS, uP / np.linalg.norm(uP))
    polprim, polsec, polcs, polcp = uP @ uP, w @ w, uC @ uC, m @ m
    polcos = -(uC @ uP) / math.sqrt(polcs * polprim)
    return polprim, polsec, polcp, polcs, polcos


# ---------------------------------------------------------------- primary reflection of a pass

class Pass:
    def __init__(self, crystal, number):
        d = crystal.deck
        self.x = crystal
        self.number = number
        if number == 1:
            self.lam, self.dlam, self.wgt = d.alam1, d.dlam1, d.flam1
        else:
            self.lam, self.dlam, self.wgt = d.alam2, d.dlam2, d.flam2
        lam = self.lam
        h = d.hkl
        self.s = math.sqrt(crystal.length_sq(h))            # |h*|, 1/A
        self.g = crystal.G @ np.array(h, float)             # covariant components of h*
        if d.f_deck == 0:
            self.f, self.phirad = crystal.modulus_phase(h)
        else:
            self.f, self.phirad = d.f_deck, d.phi_deck * RAD
        if self.f < ABSENT:
            self.phirad = 0.0
        if number == 2 and self.phirad > math.pi:  # the phase is folded after the first pass
            self.phirad -= 2 * math.pi
        self.k = 1 / lam
        self.k_lo = 1 / (lam + lam * self.dlam * 0.5)
        self.k_hi = 1 / (lam - lam * self.dlam * 0.5)
        self.theta = math.asin(lam * self.s / 2)
        self.theta_deg = self.theta * DEG
        self.c = math.cos(self.theta) / lam
        self.c_lo = math.sqrt(self.k_lo ** 2 - self.s ** 2 / 4)
        self.c_hi = math.sqrt(self.k_hi ** 2 - self.s ** 2 / 4)
        self.L = 4.0 / 3.0 * d.radius * 1e-4               # mean path through a block, cm
        self.LA = self.L * 1e8
        self.lam_cm = lam * 1e-8
        self.mu = crystal.mu
        self.C = self.wgt * d.I0 * math.pi * d.rkugel ** 2 * 3282.806
        self.primary()

    def primary(self):
        d, x = self.x.deck, self.x
        lam, s, th = self.lam, self.s, self.theta
        c2 = math.cos(2 * th)
        self.Ap = sphere_absorption(x.muR, self.theta_deg)
        self.Pp = 1.0 if d.radkind == 1 else (1 + c2 * c2) * 0.5
        self.Qp = self.f * x.relam
        self.tp = 1 / self.Qp if self.f > ABSENT else 0.0
        L = self.L
        delta = 0.5 * math.sqrt(1 + (L * (self.Qp + x.mu)) ** 2) / self.LA
        spread = (d.eta + d.diverp) * HALF_RAD
        kh, kl = self.k_hi, self.k_lo
        self.Amax = math.acos((kh * kh + s * s - (kh + delta) ** 2) / (2 * kh * s)) + spread
        self.Amin = math.acos((kl * kl + s * s - (kl - delta) ** 2) / (2 * kl * s)) - spread
        self.omega_deg = (self.Amax - self.Amin) * DEG

        # Lorentz factor: angular range over the range of |k0 - h*| it covers, times 1/lambda;
        # the difference of the two distances is formed without cancellation.
        def dist(A):
            return math.sqrt(1 / lam ** 2 + s * s - 2 * s / lam * math.cos(A))
        dd = (2 * s / lam) * (math.cos(self.Amin) - math.cos(self.Amax)) / (dist(self.Amax) + dist(self.Amin))
        self.Lp = (self.Amax - self.Amin) / lam / dd
        rb = d.radius * 1e-4
        if d.radkind == 0:
            ws, wt = d.cos2thm, c2 * c2
        else:
            ws, wt = (1 + d.pol) / 2, (1 - d.pol) / 2 * c2 * c2
        self.Yp = 0.0
        self.y1 = self.y2 = 0.0
        if self.f > ABSENT:
            tp = self.tp
            y1 = min(extinction(rb / tp, self.theta_deg), 0.9 * tp / L)
            t2 = tp / abs(c2)
            y2 = min(extinction(rb / t2, self.theta_deg), 0.9 * t2 / L)
            self.y1, self.y2 = y1, y2
            self.Yp = L * (ws * y1 + wt * y2) / (ws + wt)
        lr = self.lam_cm / L
        self.Nb = max(1.0, 2.0 / 3.0 * (d.rkugel / rb) * lr / (d.eta * RAD + lr))
        if self.f > ABSENT:
            self.Rp = self.lam_cm * self.Lp * self.Qp ** 2
            self.Icalc = self.C * self.Pp * self.Rp * self.Yp * self.Nb / (self.Ap * DEG)
        else:
            self.Rp = self.Icalc = 0.0
        self.W = math.asin(math.sin((d.eta + d.divers) * HALF_RAD) / math.cos(th)) * DEG

    # ------------------------------------------------------------ event geometry

    def crossing(self, hs):
        """Height p, distance rho from the axis and cos of the crossing half-angle of h'."""
        hs_len_sq = self.x.length_sq(hs)
        p = float(self.g @ np.array(hs, float)) / self.s
        rho2 = hs_len_sq - p * p
        z = self.s / 2 - p                                   # height below the sphere centres
        Rcirc2 = self.k ** 2 - z * z
        cos_beta = ((self.c ** 2 + rho2 - Rcirc2) / (2 * self.c * math.sqrt(rho2))
                    if rho2 >= 1e-6 else math.nan)
        return p, hs_len_sq, rho2, z, cos_beta

    def survives(self, hs):
        if hs == (0, 0, 0):
            return False
        p, hs_len_sq, rho2, z, cb = self.crossing(hs)
        if p < self.s / 2 - self.k or p > self.s / 2 + self.k:
            return False
        if hs_len_sq > 4 * self.k ** 2 or rho2 < 1e-6:
            return False
        return abs(cb) <= 1

    def event(self, hs):
        d, x = self.x.deck, self.x
        lam, s = self.lam, self.s
        hc = tuple(a - b for a, b in zip(d.hkl, hs))
        p, hs_len_sq, rho2, z, cb = self.crossing(hs)
        rho = math.sqrt(rho2)
        cos_beta = cb
        beta = math.acos(cos_beta)
        BETA = f32(beta * DEG)
        ev = dict(hs=hs, hc=hc, p=p, rho2=rho2, cos_beta=cos_beta, BETA=BETA)
        Fs, phis = x.modulus_phase(hs)
        Fc, phic = x.modulus_phase(hc)
        ths = math.asin(min(1.0, lam * math.sqrt(hs_len_sq) / 2))
        thc = math.asin(min(1.0, lam * math.sqrt(x.length_sq(hc)) / 2))
        ev.update(Fs=Fs, Fc=Fc, theta_s=ths, theta_c=thc, Phi=phis + phic - self.phirad)
        ev["extcode"] = 2 if Fs < ABSENT else (3 if Fc < ABSENT else 0)

        # polarisation: incident sigma (normal to the primary plane) and pi (in it)
        P = d.pol
        sg = polarisation(self.theta, ths, thc, (0, 0, 1))
        pi = polarisation(self.theta, ths, thc, (0, 1, 0))
        ev["pf1"] = ((1 + P) * sg[0] + (1 - P) * pi[0]) * 0.5
        ev["pf2"] = ((1 + P) * sg[1] + (1 - P) * pi[1]) * 0.5
        ev["pf13"] = ((1 + P) * sg[0] * sg[2] + (1 - P) * pi[0] * pi[2]) * 0.5
        ev["p12"] = ((1 + P) * sg[1] * sg[3] + (1 - P) * pi[1] * pi[3]) * 0.5
        ev["pint"] = 0.5 if d.radkind == 0 else (sg[4] if d.radkind == 1 else pi[4])

        # width: range of azimuths over which the point, a sphere of radius delta, touches
        # some sphere of the wavelength band
        Qs, Qc = x.relam * Fs, x.relam * Fc
        ts = 1 / Qs if Fs > ABSENT else 0.0
        tc = 1 / Qc if Fc > ABSENT else 0.0
        L = self.L
        delta = 0.5 * math.sqrt(1 + ((max(Qs, Qc) + x.mu) * L) ** 2) / self.LA

        def e(k):
            return math.sqrt(k * k - z * z) if k * k >= z * z else 0.0

        def ang(cx, r):
            q = (cx * cx + rho2 - r * r) / (2 * cx * rho)
            return math.acos(max(-1.0, min(1.0, q))) * DEG

        case1 = z * z <= s * s / 4
        if case1:
            a = ang(self.c_lo, e(self.k_lo - delta))
            b = ang(self.c_hi, e(self.k_hi + delta))
            cc = ang(self.c_lo, e(self.k_lo + delta))
            dd = ang(self.c_hi, e(self.k_hi - delta))
            beta_lo, beta_hi = min(a, dd), max(cc, b)
        else:
            beta_lo = ang(self.c_lo, e(self.k_lo - delta))
            beta_hi = ang(self.c_hi, e(self.k_hi + delta))
        W = self.W
        if beta_lo == 0:
            w_in, w_out = 0.0, W + beta_hi - BETA
            fwhm = 2 * (W + beta_hi)
        else:
            w_in, w_out = W + (BETA - beta_lo), W + (beta_hi - BETA)
            fwhm = w_in + w_out

        # event Lorentz factor: angular width over the range of distances from the centre
        # of the nominal sphere that the point sweeps through it
        def dist2(bdeg):
            return z * z + rho2 + self.c ** 2 - 2 * self.c * rho * math.cos(bdeg * RAD)

        def ddist(b1, b2):  # |Dist(b1) - Dist(b2)| without cancellation
            num = 2 * self.c * rho * (math.cos(b2 * RAD) - math.cos(b1 * RAD))
            return abs(num / (math.sqrt(dist2(b1)) + math.sqrt(dist2(b2))))
        if beta_lo == 0:
            dD = 2 * ddist(beta_hi, 0.0)
            if BETA == 0:
                dD /= 2
        else:
            dD = ddist(BETA - w_in, BETA + w_out)
        Le = (RAD / dD) / lam * fwhm
        m = rho * lam / 2 if case1 else abs(cos_beta)
        ev.update(case=1 if case1 else 2, delta=delta, beta_lo=beta_lo, beta_hi=beta_hi, w_in=w_in, w_out=w_out,
                  fwhm=fwhm, Le=Le, m=m)

        As = sphere_absorption(x.muR, ths * DEG)
        Ac = sphere_absorption(x.muR, thc * DEG)
        ev.update(As=As, Ac=Ac)

        # reflectivities (lambda L Q^2) and extinction-limited paths
        lc = self.lam_cm
        Rs = lc * Le * Qs * Qs if Fs > ABSENT else 0.0
        if Fc > ABSENT:
            Rc_p, Rc_e = lc * self.Lp * Qc * Qc, lc * Le * Qc * Qc
            yc2 = 0.9 * L / math.sqrt((L * Qc) ** 2 + 1)
        else:
            Rc_p = Rc_e = yc2 = 0.0
        prim, sec = self.f > ABSENT, Fs > ABSENT
        if prim and sec:
            y_c = 0.9 * L / math.sqrt(1 + (L * math.sqrt(self.Qp ** 2 + Qs ** 2)) ** 2)
            y_b = y_c
        elif prim:
            y_c, y_b = 0.0, self.Yp
        elif sec:
            y_c, y_b = 0.9 * L / math.sqrt((L * Qs) ** 2 + 1), 0.0
        else:
            y_c = y_b = 0.0
        y_m = min(yc2, y_c)
        y_a = min(yc2, y_b)
        y_b = min(y_b, y_c)
        C = self.C
        Ikorva = C / math.sqrt(As * Ac) * Rs * Rc_p * ev["p12"] * y_m ** 2
        Iaufhe = C * (y_a ** 2 * Rc_e * ev["pf13"] * self.Rp / math.sqrt(Ac * self.Ap)
                      + y_b ** 2 * ev["pf2"] * Rs * ev["pf1"] * self.Rp / self.Ap)
        Isel = max(Ikorva, Iaufhe) / fwhm * self.Nb ** 2
        ev.update(Rs=Rs, Rc_p=Rc_p, Rc_e=Rc_e, y_m=y_m, y_a=y_a, y_b=y_b,
                  Ikorva=Ikorva, Iaufhe=Iaufhe, Isel=Isel)
        return ev


# ---------------------------------------------------------------- output

CASES = [  # deck (relative to the source tree), pass, secondary reflections h'
    # synchrotron, one pass: strong events, a forbidden coupling (code 3) and secondary (code 2)
    ("examples/si222ag2_noscan.inp", 1, [(1, 1, -1), (5, 3, -3), (0, 2, 2), (2, 0, 0)]),
    # Ag tube, forbidden primary: detour intensity only; both passes
    ("examples/yig_noscan.inp", 1, [(-4, 0, 0), (-4, -3, 1), (-4, -4, 4)]),
    ("examples/yig_noscan.inp", 2, [(-4, 0, 0), (-4, -3, 1)]),
    ("examples/yig_ops_noscan.inp", 1, [(-4, 0, 0)]),
    # Cu tube, allowed primary, blocks much smaller than the crystal; both passes
    ("tests/engine/data/yig_cu_mosaic.inp", 1, [(4, 0, 0), (-4, 2, 0), (4, 0, 2), (0, 0, 2)]),
    ("tests/engine/data/yig_cu_mosaic.inp", 2, [(4, 0, 0), (-4, 2, 0)]),
]

PRIMARY_KEYS = ["mu", "f", "C", "theta_deg", "Ap", "Pp", "Qp", "Lp", "omega_deg", "Yp", "Nb", "Rp", "Icalc", "W"]
EVENT_KEYS = ["BETA", "Fs", "Fc", "pf1", "pf2", "pf13", "p12", "pint", "fwhm", "w_in", "w_out",
              "Le", "m", "As", "Ac", "Ikorva", "Iaufhe", "Isel", "Phi"]


def g(v):
    return "%.9g" % v


def print_cases():
    crystals = {}
    for deck_name, number, secondaries in CASES:
        if deck_name not in crystals:
            crystals[deck_name] = Crystal(Deck(os.path.join(ROOT, deck_name)))
        x = crystals[deck_name]
        ps = Pass(x, number)
        print("// %s, pass %d: lambda %s, mu %s 1/cm, mu R %s, F %s" % (
            deck_name, number, g(ps.lam), g(x.mu), g(x.muR), g(ps.f)))
        print("//   primary {" + ", ".join("%s %s" % (k, g(getattr(ps, k))) for k in PRIMARY_KEYS) + "}")
        for hs in secondaries:
            if not ps.survives(hs):
                print("//   %s does not cross the sphere in this pass" % (hs,))
                continue
            ev = ps.event(hs)
            print("//   h' %s h'' %s code %d: " % (hs, ev["hc"], ev["extcode"])
                  + ", ".join("%s %s" % (k, g(ev[k])) for k in EVENT_KEYS))
    print()
    print("// primary rows: deck, pass, " + ", ".join(PRIMARY_KEYS))
    for deck_name, number, _ in CASES:
        ps = Pass(crystals[deck_name], number)
        print('  {"%s", %d, {%s}},' % (deck_name, number, ", ".join(g(getattr(ps, k)) for k in PRIMARY_KEYS)))
    print("// event rows: deck, pass, h', extinction code, " + ", ".join(EVENT_KEYS))
    for deck_name, number, secondaries in CASES:
        ps = Pass(crystals[deck_name], number)
        for hs in secondaries:
            if ps.survives(hs):
                ev = ps.event(hs)
                print('  {"%s", %d, {%d, %d, %d}, %d, {%s}},' % (
                    deck_name, number, hs[0], hs[1], hs[2], ev["extcode"],
                    ", ".join(g(ev[k]) for k in EVENT_KEYS)))


def list_crossings(deck_name, number):
    """Every h' of a pass whose circle crosses the sphere, with |F'|, |F''| and the code."""
    x = Crystal(Deck(deck_name))
    ps = Pass(x, number)
    d = x.deck
    nmax = [int(2 * e / ps.lam) for e in d.cell[:3]]
    for h in range(-nmax[0], nmax[0] + 1):
        for k in range(-nmax[1], nmax[1] + 1):
            for l in range(-nmax[2], nmax[2] + 1):
                if ps.survives((h, k, l)):
                    p, _, _, _, cb = ps.crossing((h, k, l))
                    print(h, k, l, "p %.4f cos_beta %.6f" % (p, cb))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--list":
        list_crossings(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    else:
        print_cases()

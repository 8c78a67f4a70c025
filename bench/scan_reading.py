#!/usr/bin/python3
"""A double-precision reading of the scan accumulation, beside the program's 32-bit scan.

Reads the scan events that korva_bench writes (bench/scan_bench.cpp, write_events): the grid
(psia, zsw, nstep, nnn), the program's scan, and per event its position, centre step, which of
the pair it is, the end of its inner flank, the plateau and spike flags, the peak, Ikorva,
Iaufhe, N_b, I_p, the phase Phi + pi/2, pint, and per flank (inner, outer) pv*norm, m*l,
(1-m)*g, w, s and the interference width c. Every step is then summed again in double:

    v = pvn (ml / (1 + (x/w)^2) + mg exp(-(x/s)^2 / 2)) on the flank of the step,
    0 on the inner side beyond the end of the inner flank, the peak on a plateau;
    U = Ikorva v, A = Iaufhe v; with nnn != 0 the loss held at I_p (then J = 0), else
    J = 2 sqrt((I_p - A) U) cos(phase + atan(t)) pint, t = +-x / c;
    aint += N_b J + N_b^2 (U - A).

The inner flank ends where the program ends it: BETA widened by two units in the last place of
the 32-bit |psi| + BETA, so that a step at a pair's midpoint (|x| = BETA for both events) gets
both inner flanks. A second column reads the bare BETA in double, as a reading without that rule
does: at a mirror of the turn the rounding of psi+, psi- and BETA then cuts some inner flanks at
the midpoint step and not others.

    scan_reading.py EVENTS.txt
"""
import math
import sys

import numpy as np


def read(path):
    lines = open(path).read().split("\n")
    psia, zsw, nstep, nnn = lines[0].split()
    grid = (np.float32(psia), np.float32(zsw), int(nstep), int(nnn))
    scan = np.array([float(v) for v in lines[1].split()])
    n = int(lines[2])
    events = [[float(v) for v in line.split()] for line in lines[3:3 + n]]
    return grid, scan, events


def bare_beta(psi, end):
    """BETA from the end of the inner flank: the end less two units in the last place."""
    reach = np.float32(abs(np.float32(psi)) + abs(np.float32(end)))
    return float(end) - 2.0 * float(np.spacing(reach))


def reading(grid, events, bare):
    psia, zsw, nstep, nnn = grid
    k = np.arange(nstep + 1)
    # The steps' psi as the program holds them: k / zsw + psia in 32 bits.
    psi = ((k.astype(np.float32) / zsw).astype(np.float32) + psia).astype(np.float64)
    total = np.zeros(nstep + 1)
    for r in events:
        pe, ce, first, end, plateau, spike, peak, ik, ia, nb, ip, phase, pint = r[:13]
        inner_f, outer_f = r[13:19], r[19:25]
        ce, first = int(ce), int(first)
        beta = bare_beta(pe, end) if bare else end
        x = psi - pe
        inner = (k <= ce) if first else (k > ce)
        v = np.zeros(nstep + 1)
        for side, (pvn, ml, mg, w, s, c) in ((True, inner_f), (False, outer_f)):
            sel = inner == side
            if spike:
                vv = np.where(k == ce, peak, 0.0)
            elif side and plateau:
                vv = np.full(nstep + 1, peak)
            else:
                vv = pvn * (ml / (1 + (x / w) ** 2) + mg * np.exp(-0.5 * (x / s) ** 2))
            if side:
                vv = np.where(np.abs(x) > beta, 0.0, vv)
            v = np.where(sel, vv, v)
        U, A = ik * v, ia * v
        J = np.zeros(nstep + 1)
        if nnn:
            held = A >= ip
            c = np.where(inner, inner_f[5], outer_f[5])
            num = x if first else -x
            with np.errstate(divide="ignore", invalid="ignore"):
                at = np.where(c == 0, np.where(num == 0, 0.0, np.copysign(math.pi / 2, num)), np.arctan(num / c))
            root = np.sqrt(np.maximum(0.0, (ip - A) * U))
            J = np.where(held, 0.0, 2 * root * np.cos(phase + at) * pint)
            A = np.where(held, ip, A)
        total += nb * J + nb * nb * (U - A)
    return psi, total


def main():
    grid, scan, events = read(sys.argv[1])
    psi, ruled = reading(grid, events, bare=False)
    _, bare = reading(grid, events, bare=True)
    rel = np.abs(scan - ruled) / np.maximum(np.abs(ruled), 1e-300)
    print("%d events, %d steps" % (len(events), len(scan)))
    print("%10s %14s %14s %14s %10s" % ("psi", "program", "reading", "bare BETA", "rel. diff"))
    for i in range(len(scan)):
        print("%10.3f %14.7f %14.7f %14.7f %10.2e" % (psi[i], scan[i], ruled[i], bare[i], rel[i]))
    print("largest relative difference program / reading: %.3g" % rel.max())


if __name__ == "__main__":
    main()

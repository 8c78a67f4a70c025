#!/usr/bin/env python3
"""Writes the synthetic measured scans of the example decks.

examples/yig.dat       CAD4 psi-scan of YIG 8 8 2 (Ag tube), from the tables below
examples/si222ag2.dat  HASYLAB HUBER psi-scan of Si 2 2 2 (synchrotron), from the model scan
                       and the reference reflections of examples/si222ag2.obs

Run from anywhere:
    python3 tools/make_example_scans.py
The files are made from fixed tables, the model scan and fixed random seeds, so every run
writes the same bytes. Needs only the Python standard library.
"""
import math
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "examples", "yig.dat")
SI_MODEL = os.path.join(ROOT, "examples", "si222ag2.obs")
SI_OUTPUT = os.path.join(ROOT, "examples", "si222ag2.dat")

WAVELENGTH = 0.55942  # Ag K-alpha1, Angstrom
CELL_A = 12.380       # YIG, cubic Ia-3d, Angstrom
PRIMARY = (8, 8, 2)
PSI_FIRST, PSI_LAST, PSI_STEP = -66.0, 16.0, 0.5  # degrees
SEED = 882

PROFILE_POINTS = 96
END_POINTS = 16        # background points at each end of a profile
SPEED_BASE = 16.48     # counts per second of speed code 1 (reader's constant)
TUBECONST_AG = 13.95   # attenuation factor of a negative speed code (Ag tube)
PROFILE_MAX = 999      # largest count an F4.0 field with its point can hold

# Primary reflection: flat background and the omega width of its profile.
PRIMARY_SPEED = 4            # slow scan for the weak forbidden reflection
PRIMARY_BACKGROUND = 3.0     # counts per profile point
PRIMARY_SIGMA = 6.0          # profile points

# Umweg peaks of the psi-scan: centre psi (degrees), FWHM (degrees), net height (cps).
# Placed near strong events of the simulation of examples/yig.inp and within 0.06 degrees
# of a scan step, so that the 0.5-degree scan catches them.
UMWEG_PEAKS = [
    (-62.06, 0.16, 95.0),
    (-55.50, 0.15, 35.0),
    (-52.44, 0.18, 70.0),
    (-31.96, 0.14, 25.0),
    (-7.96, 0.12, 20.0),
    (2.48, 0.13, 22.0),
    (7.96, 0.15, 50.0),
    (14.04, 0.20, 60.0),
]

# Intensity-control reflections: h, k, l, speed code (negative: counted with the
# attenuator), net intensity (cps), background counts per profile point, omega width
# (profile points). The intensities give incident-intensity estimates within a few
# per cent of each other for the crystal of examples/yig.inp.
REFERENCES = [
    (4, 0, 0, -1, 20100.0, 2.0, 7.0),
    (4, 2, 0, -1, 16100.0, 3.0, 7.5),
    (4, 4, 4, -1, 12200.0, 2.0, 8.0),
    (6, 4, 0, -1, 11100.0, 3.0, 8.0),
    (6, 4, 2, -2, 9200.0, 2.0, 8.5),
    (8, 4, 0, -2, 6050.0, 2.0, 9.0),
]


def bragg_theta(h, k, l):
    """Bragg angle in degrees of a reflection of the cubic cell for Ag K-alpha1."""
    d = CELL_A / math.sqrt(h * h + k * k + l * l)
    return math.degrees(math.asin(WAVELENGTH / (2.0 * d)))


def speed_factor(n):
    """The reader's factor g of speed code n: counts / 60 x g are counts per second."""
    return SPEED_BASE / n if n > 0 else SPEED_BASE * TUBECONST_AG / abs(n)


def poisson(rng, mean):
    """A Poisson count: exact for small means, normal approximation above 30."""
    if mean <= 0.0:
        return 0
    if mean > 30.0:
        return max(0, round(rng.gauss(mean, math.sqrt(mean))))
    limit, k, p = math.exp(-mean), 0, rng.random()
    while p > limit:
        k += 1
        p *= rng.random()
    return k


def omega_profile(rng, background, net, sigma):
    """96 noisy counts: flat background plus a Gaussian peak of `net` counts in the middle."""
    centre = (PROFILE_POINTS - 1) / 2.0
    shape = [math.exp(-0.5 * ((i - centre) / sigma) ** 2) for i in range(PROFILE_POINTS)]
    norm = sum(shape)
    counts = [poisson(rng, background + net * s / norm) for s in shape]
    if max(counts) > PROFILE_MAX:
        raise ValueError("profile count above %d; use a faster or attenuated scan" % PROFILE_MAX)
    return counts


def umweg_height(psi):
    """Net intensity (cps) of the Umweg peaks at psi (degrees)."""
    total = 0.0
    for centre, fwhm, height in UMWEG_PEAKS:
        total += height * math.exp(-4.0 * math.log(2.0) * ((psi - centre) / fwhm) ** 2)
    return total


# A block has ten lines. Line 1: block number (I10), h k l (3I5), the flag letter in
# column 27 ("I": intensity-control reflection), "**" in columns 31-32, psi (F7.2), the
# scan-speed code (I4) and the left background, peak and right background counts
# (F6.0, F7.0, F6.0: the first 16, middle 64 and last 16 profile points). Line 2: the
# Bragg angle (10X, F8.3). Lines 3-10: the 96 profile counts, 12 per line in four
# groups of three F4.0 fields from column 12, one blank column between the groups.
def block_lines(number, hkl, flag, psi, speed, theta, counts):
    """The ten lines of one CAD4 block."""
    left = sum(counts[:END_POINTS])
    peak = sum(counts[END_POINTS:PROFILE_POINTS - END_POINTS])
    right = sum(counts[PROFILE_POINTS - END_POINTS:])
    h, k, l = hkl
    lines = ["%10d%5d%5d%5d %1s   **%7.2f%4d%5d.%6d.%5d." %
             (number, h, k, l, flag, psi, speed, left, peak, right),
             "%10s%8.3f   OMEGA SCAN" % ("", theta)]
    for start in range(0, PROFILE_POINTS, 12):
        row = counts[start:start + 12]
        groups = ["".join("%3d." % c for c in row[g:g + 3]) for g in range(0, 12, 3)]
        lines.append(" " * 11 + " ".join(groups))
    return lines


def reference_blocks(rng, first_number):
    """Blocks of the intensity-control reflections, flagged "I"."""
    lines = []
    for i, (h, k, l, speed, rate, background, sigma) in enumerate(REFERENCES):
        net = rate * 60.0 / speed_factor(speed)  # counts
        counts = omega_profile(rng, background, net, sigma)
        lines += block_lines(first_number + i, (h, k, l), "I", 0.0, speed,
                             bragg_theta(h, k, l), counts)
    return lines


def primary_blocks(rng, first_number):
    """One block of the primary reflection per psi step."""
    lines = []
    theta = bragg_theta(*PRIMARY)
    steps = round((PSI_LAST - PSI_FIRST) / PSI_STEP)
    to_counts = 60.0 / speed_factor(PRIMARY_SPEED)  # counts per cps
    for i in range(steps + 1):
        psi = PSI_FIRST + i * PSI_STEP
        net = umweg_height(psi) * to_counts
        counts = omega_profile(rng, PRIMARY_BACKGROUND, net, PRIMARY_SIGMA)
        lines += block_lines(first_number + i, PRIMARY, " ", psi, PRIMARY_SPEED, theta, counts)
    return lines


# --- Si 2 2 2, HASYLAB HUBER format -------------------------------------------------
SI_SEED = 222
SI_PRIMARY = (2, 2, 2)
SI_POINTS = 11             # points of the omega scan of a block
SI_TIME = 1.0              # counting time per point, seconds
SI_STEP = 0.01             # omega step of a scan, degrees
SI_MONITOR = 50000.0       # monitor counts per point
SI_SECOND_MONITOR = 0.1    # the third column: a second monitor behind the first (not read)
SI_WEIGHT = 0.05           # weight of the scan's end points in the background
SI_END_COUNTS = 9.0        # detector counts of a primary end point (background)
SI_BCM = 10000.0           # beam count multiplier of the deck's item 13b
SI_FILTER_FACTORS = (2.029, 4.065, 16.756)  # item 13b of examples/si222ag2.inp
SI_DEAD_TIMES_US = (2.9, 5.0, 5.0)
SI_REFERENCE_FILTER = 3    # strong reference reflections are counted behind filters 1 and 2
SI_REFERENCE_PEAK = 4000.0  # detector counts at the peak of a reference scan


def model_records(path):
    """The records h k l theta psi I P of an observed-scan file (the values only)."""
    records = []
    with open(path) as f:
        for line in f:
            values = line.split()
            if len(values) < 7:
                continue
            h, k, l = (int(v) for v in values[:3])
            theta, psi, intensity, p = (float(v) for v in values[3:7])
            records.append((h, k, l, theta, psi, intensity, p))
    return records


def count_lines(counts):
    """A count column: ten F8.0 fields per line."""
    return ["".join("%7d." % c for c in counts[i:i + 10]) for i in range(0, len(counts), 10)]


# A block: line 1 h k l (3I4), integrated intensity (F9.2), a second value (F9.2), the filter
# code (I3), the polarisation ratio P (F8.3), 2 theta (F8.3), three F8.3 and an I7; line 2
# the scan type (20 columns), the points n (I3), the step (F5.1 field), the counting time
# (F6.2), psi (F7.3; F7.2 for reference blocks), an F8.3, the end-point weight w (F8.3), two
# F8.3 and an I7; line 3 three F8.1 fields (omega start, step, end); then the detector,
# monitor and second monitor columns, ten F8.0 fields per line.
def hasylab_block(hkl, intensity, filter_code, p, two_theta, psi, psi_format, detector, monitor, number):
    h, k, l = hkl
    lines = ["%4d%4d%4d%9.2f%9.2f%3d%8.3f%8.3f%8.3f%8.3f%8.3f%7d" %
             (h, k, l, intensity, 0.0, filter_code, p, two_theta, 0.0, 0.0, 0.0, number),
             ("   scan omega  2-th %3d%5.2f%6.2f" + psi_format + "%8.3f%8.3f%8.3f%8.3f%7d") %
             (len(detector), SI_STEP, SI_TIME, psi, 0.0, SI_WEIGHT, 0.0, 0.0, 0),
             "%8.2f%8.2f%8.2f" % (-SI_STEP * (len(detector) // 2), SI_STEP, SI_STEP * (len(detector) // 2))]
    for column in (detector, monitor, [round(m * SI_SECOND_MONITOR) for m in monitor]):
        lines += count_lines(column)
    return lines


def si_scan(rng, background, peak):
    """Detector and monitor counts of one omega scan: flat background and a peak in the middle."""
    centre = (SI_POINTS - 1) / 2.0
    detector = [poisson(rng, background + peak * math.exp(-0.5 * ((j - centre) / 1.5) ** 2))
                for j in range(SI_POINTS)]
    monitor = [max(1, round(rng.gauss(SI_MONITOR, math.sqrt(SI_MONITOR)))) for _ in range(SI_POINTS)]
    return detector, monitor


def si_lines():
    """examples/si222ag2.dat: reference blocks, then one primary block per psi of the model."""
    rng = random.Random(SI_SEED)
    ff = "%8.3f%8.3f%8.3f" % SI_FILTER_FACTORS
    lines = [
        "#  HUBER FOUR-CIRCLE DIFFRACTOMETER OUTPUT  SI 2 2 2 PSI-SCAN  (SYNTHETIC EXAMPLE)",
        "#  made by tools/make_example_scans.py from the model scan of examples/si222ag2.obs",
        "        Filter factors  " + ff,
        "        Dead times (us) " + "%8.3f%8.3f%8.3f" % SI_DEAD_TIMES_US,
        "        -----------------------------",
        "        Beam count mult " + "%8.0f." % SI_BCM,
        "",
    ]
    records = model_records(SI_MODEL)
    number = 1
    for h, k, l, theta, psi, intensity, p in records:
        if (h, k, l) == SI_PRIMARY:
            continue
        detector, monitor = si_scan(rng, 2.0, SI_REFERENCE_PEAK)
        lines += hasylab_block((h, k, l), intensity, SI_REFERENCE_FILTER, p, 2.0 * theta, 0.0, "%7.2f",
                               detector, monitor, number)
        number += 1
    for h, k, l, theta, psi, intensity, p in records:
        if (h, k, l) != SI_PRIMARY:
            continue
        detector, monitor = si_scan(rng, SI_END_COUNTS, 20.0 * intensity)
        lines += hasylab_block((h, k, l), intensity, 0, p, 2.0 * theta, psi, "%7.3f", detector, monitor, number)
        number += 1
    return lines


def write_lines(path, lines):
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s (%d lines)" % (path, len(lines)))


def main():
    rng = random.Random(SEED)
    lines = [
        " CAD4 PSI-SCAN OUTPUT  YIG  8 8 2  (SYNTHETIC EXAMPLE)",
        " AG TUBE  LAMBDA 0.55942  A 12.380  SPEED CODES: I = 16.48/N * COUNTS/60",
        "",
    ]
    lines += reference_blocks(rng, 1)
    lines += primary_blocks(rng, len(REFERENCES) + 1)
    write_lines(OUTPUT, lines)
    write_lines(SI_OUTPUT, si_lines())


if __name__ == "__main__":
    main()

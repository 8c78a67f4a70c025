#!/usr/bin/python3
"""Writes the synthetic measured scans of the example decks from the model.

examples/si222ag2.obs  observed-scan file of Si 2 2 2 (for examples/si222ag2_obs.inp)
examples/si222ag2.dat  HASYLAB HUBER file of Si 2 2 2 (for examples/si222ag2_hasylab.inp)
examples/yig.dat       CAD4 file of YIG 8 8 2, Ag tube (for examples/yig.inp and yig_ops.inp)

The primary scan of each file is the calculated scan of the deck that reads it, shifted by a
known psi offset, scaled, with a known background added, and counted with Poisson noise from a
fixed seed:

    mean rate(psi) = scale * calculated(psi - psi0) + background      (counts per second)

so that `korva fit` on the deck should give back psi0, scale and background. The reference
reflections of a file set the deck's incident intensity and so the level of its calculated
scan: the deck is first run on the file's reference reflections with a flat primary scan, and
after writing the file the tool runs the deck again and checks that the calculated scan did not
change. The known values, the counting time and the seed are written into the file's header.

Run with the Debian python3 and the built module, from anywhere:
    PYTHONPATH=build/python /usr/bin/python3 tools/make_example_scans.py
Every run writes the same bytes.
"""
import math
import os
import random
import tempfile

import numpy as np

import korva

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")

# --- the model -------------------------------------------------------------------------


def calculated_scan(deck, name, text):
    """psi (degrees) and calculated scan (counts per second) of the example deck `deck` run on
    a measured-scan file `name` holding `text`."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, name)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        run = korva.Model.from_deck(os.path.join(EXAMPLES, deck)).simulate(measured=path)
    if run.status != "finished" or not run.has_measured:
        raise SystemExit("%s on %s: %s" % (deck, name, run.message or "no measured scan read"))
    # The grid as the fit interpolates it: the first psi and equal steps to the last.
    psi = np.linspace(run.psi[0], run.psi[-1], len(run.psi))
    return psi, np.asarray(run.calculated, dtype=float), int(np.count_nonzero(~np.isnan(run.measured)))


class Truth:
    """What a primary scan is made with: psi offset (degrees), scale, background (counts per
    second) on the calculated scan (psi, calculated)."""

    def __init__(self, psi0, scale, background, psi, calculated):
        self.psi0, self.scale, self.background = psi0, scale, background
        self.psi, self.calculated = psi, calculated

    def rate(self, psi):
        """Mean rate at psi (degrees), counts per second; beyond the scan the end values hold."""
        return self.scale * np.interp(np.asarray(psi) - self.psi0, self.psi, self.calculated) + self.background


def flat(psi):
    """A stand-in primary scan for the run that gives the calculated scan: 10 counts per second."""
    return 10.0 + 0.0 * np.asarray(psi, dtype=float)


def write_checked(deck, name, make_text, truth_values, seed, points):
    """Runs `deck` on the file's references with a flat scan, writes examples/`name` from the
    calculated scan, and checks that the deck reads `points` steps and calculates the same scan."""
    psi, calc, _ = calculated_scan(deck, name, make_text(flat, np.random.default_rng(seed)))
    truth = Truth(*truth_values, psi, calc)
    text = make_text(truth.rate, np.random.default_rng(seed))
    path = os.path.join(EXAMPLES, name)
    with open(path, "w", newline="\n") as f:
        f.write(text)
    _, again, read = calculated_scan(deck, name, text)
    if not np.array_equal(again, calc) or read != points:
        raise SystemExit("%s: the deck reads %d steps (not %d) or calculates another scan" % (name, read, points))
    print("wrote %s (%d lines)" % (path, text.count("\n")))


def psi_steps(first, last, step):
    """The psi values of a scan, degrees."""
    return [first + i * step for i in range(round((last - first) / step) + 1)]


# --- Si 2 2 2: reference reflections -----------------------------------------------------

# The reference reflections of the silicon files: h k l, Bragg angle (degrees), integrated
# intensity (counts per second), polarisation ratio P.
SI_REFERENCES = [
    (1, 1, 1, 5.135, 5130.0, 1.0), (-1, -1, -1, 5.135, 5084.0, 1.0),
    (0, 0, 4, 11.930, 2093.0, 1.0), (0, 0, -4, 11.930, 2071.0, 1.0),
    (0, 4, 4, 16.998, 1412.0, 1.0), (0, -4, -4, 16.998, 1398.0, 1.0),
    (4, 4, 4, 20.980, 611.0, 1.0), (-4, -4, -4, 20.980, 604.0, 1.0),
    (3, 3, 3, 15.577, 702.0, 1.0), (-3, -3, -3, 15.577, 695.0, 1.0),
    (0, 0, 8, 24.420, 402.0, 1.0), (0, 0, -8, 24.420, 398.0, 1.0),
]
SI_PRIMARY = (2, 2, 2)
SI_THETA = 10.313               # Bragg angle of Si 2 2 2 at 0.5612 Angstrom, degrees
SI_PSI = (176.0, 179.0, 0.01)   # first, last psi and step of the primary scans, degrees

# Known values of the silicon files (on the calculated scan of the deck that reads the file).
# The program's own shift search believes only shifts below 0.1 degree and compares the scans
# at the ratio of their maxima, so it finds the offset when the top of the strongest event
# (178.398 in the calculated scan) falls close to a measured step: 178.4298 here.
SI_PSI0, SI_SCALE, SI_BACKGROUND = 0.0318, 0.8, 2.5   # degrees, -, counts per second


def known_text(psi0, scale, background, time, seed):
    return ("psi0 %g deg, scale %g, background %g counts/s, %g s per step, seed %d" %
            (psi0, scale, background, time, seed))


# --- Si 2 2 2, observed-scan format --------------------------------------------------------
OBS_TIME = 10.0   # counting time per step, seconds
OBS_SEED = 2221


# A record: h k l (3I5), theta (F10.3), psi (F10.3), intensity (F12.3), P (F10.3), read free.
def obs_record(h, k, l, theta, psi, intensity, p):
    return "%5d%5d%5d%10.3f%10.3f%12.3f%10.3f" % (h, k, l, theta, psi, intensity, p)


def obs_text(rate, rng):
    """examples/si222ag2.obs: the references, then one record per psi step (counts / time)."""
    psi = psi_steps(*SI_PSI)
    counts = rng.poisson(rate(psi) * OBS_TIME)
    lines = [obs_record(h, k, l, theta, 0.0, i, p) for h, k, l, theta, i, p in SI_REFERENCES]
    lines[0] += ("   synthetic, made from the model by tools/make_example_scans.py: " +
                 known_text(SI_PSI0, SI_SCALE, SI_BACKGROUND, OBS_TIME, OBS_SEED))
    lines += [obs_record(*SI_PRIMARY, SI_THETA, p, c / OBS_TIME, 1.0) for p, c in zip(psi, counts)]
    return "\n".join(lines) + "\n"


# --- Si 2 2 2, HASYLAB HUBER format -----------------------------------------------------------
HASYLAB_REFERENCE_SEED = 222   # the reference blocks' omega scans (Python's random)
HASYLAB_SEED = 2222            # the primary blocks
SI_POINTS = 11             # points of the omega scan of a block
SI_TIME = 1.0              # counting time per point, seconds
SI_STEP = 0.01             # omega step of a scan, degrees
SI_MONITOR = 50000.0       # monitor counts per point of a reference block
SI_PRIMARY_MONITOR = 50000.0  # true monitor rate of the primary blocks, counts per second
SI_SECOND_MONITOR = 0.1    # the third column: a second monitor behind the first (not read)
SI_WEIGHT = 0.05           # weight w of a point of the omega scan in the integrated intensity
SI_BCM = 10000.0           # beam count multiplier of the deck's item 13b
SI_FILTER_FACTORS = (2.029, 4.065, 16.756)  # item 13b of examples/si222ag2_hasylab.inp
SI_DEAD_TIMES_US = (2.9, 5.0, 5.0)
SI_REFERENCE_FILTER = 3    # strong reference reflections are counted behind filters 1 and 2
SI_REFERENCE_PEAK = 4000.0  # detector counts at the peak of a reference scan
SI_OMEGA_SIGMA = 1.5       # width of the omega profile, points
# A primary block's intensity is w * bcm * the sum of its points' dead-time corrected detector
# over monitor rates, so one detector count is worth w * bcm / (monitor rate * t) counts per
# second: the counting time per step of its Poisson statistics.
HASYLAB_TIME = SI_PRIMARY_MONITOR * SI_TIME / (SI_WEIGHT * SI_BCM)


def poisson_small(rng, mean):
    """A Poisson count from Python's random: exact for small means, normal approximation above
    30 (the reference blocks' omega scans, unchanged since the first version of this file)."""
    if mean <= 0.0:
        return 0
    if mean > 30.0:
        return max(0, round(rng.gauss(mean, math.sqrt(mean))))
    limit, k, p = math.exp(-mean), 0, rng.random()
    while p > limit:
        k += 1
        p *= rng.random()
    return k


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


def omega_shape():
    """The omega profile of a block, summing to 1."""
    centre = (SI_POINTS - 1) / 2.0
    shape = np.exp(-0.5 * ((np.arange(SI_POINTS) - centre) / SI_OMEGA_SIGMA) ** 2)
    return shape / shape.sum()


def reference_scan(rng):
    """Detector and monitor counts of a reference block's omega scan."""
    centre = (SI_POINTS - 1) / 2.0
    detector = [poisson_small(rng, 2.0 + SI_REFERENCE_PEAK * math.exp(-0.5 * ((j - centre) / SI_OMEGA_SIGMA) ** 2))
                for j in range(SI_POINTS)]
    monitor = [max(1, round(rng.gauss(SI_MONITOR, math.sqrt(SI_MONITOR)))) for _ in range(SI_POINTS)]
    return detector, monitor


def primary_scan(rng, rate):
    """Detector and monitor counts of a primary block of mean `rate` (counts per second), and the
    integrated intensity they give. The end points hold the background alone, so that the
    reader's background from them is the known background."""
    tau_detector, tau_monitor = SI_DEAD_TIMES_US[0] * 1e-6, SI_DEAD_TIMES_US[1] * 1e-6
    per_point = (SI_BACKGROUND / SI_POINTS + (rate - SI_BACKGROUND) * omega_shape()) / SI_WEIGHT
    true_rate = per_point * SI_PRIMARY_MONITOR / SI_BCM             # detector, counts per second
    detector = rng.poisson(SI_TIME * true_rate / (1.0 + tau_detector * true_rate))
    monitor = rng.poisson(SI_TIME * SI_PRIMARY_MONITOR / (1.0 + tau_monitor * SI_PRIMARY_MONITOR), SI_POINTS)
    r1 = detector / SI_TIME / (1.0 - tau_detector * detector / SI_TIME)
    r2 = monitor / SI_TIME / (1.0 - tau_monitor * monitor / SI_TIME)
    return [int(c) for c in detector], [int(m) for m in monitor], SI_WEIGHT * SI_BCM * float(np.sum(r1 / r2))


def hasylab_text(rate, rng):
    """examples/si222ag2.dat: reference blocks, then one primary block per psi step."""
    ff = "%8.3f%8.3f%8.3f" % SI_FILTER_FACTORS
    lines = [
        "#  HUBER FOUR-CIRCLE DIFFRACTOMETER OUTPUT  SI 2 2 2 PSI-SCAN  (SYNTHETIC EXAMPLE)",
        "#  made from the model by tools/make_example_scans.py: " +
        known_text(SI_PSI0, SI_SCALE, SI_BACKGROUND, HASYLAB_TIME, HASYLAB_SEED),
        "#  (intensity = w x bcm x the sum of the dead-time corrected detector/monitor rates of the 11 omega",
        "#  points of 1 s: one count/s of intensity is %g detector counts, so %g s per step)" % (HASYLAB_TIME, HASYLAB_TIME),
        "        Filter factors  " + ff,
        "        Dead times (us) " + "%8.3f%8.3f%8.3f" % SI_DEAD_TIMES_US,
        "        -----------------------------",
        "        Beam count mult " + "%8.0f." % SI_BCM,
        "",
    ]
    reference_rng = random.Random(HASYLAB_REFERENCE_SEED)
    number = 1
    for h, k, l, theta, intensity, p in SI_REFERENCES:
        detector, monitor = reference_scan(reference_rng)
        lines += hasylab_block((h, k, l), intensity, SI_REFERENCE_FILTER, p, 2.0 * theta, 0.0, "%7.2f",
                               detector, monitor, number)
        number += 1
    for psi in psi_steps(*SI_PSI):
        detector, monitor, intensity = primary_scan(rng, float(rate(psi)))
        lines += hasylab_block(SI_PRIMARY, intensity, 0, 1.0, 2.0 * SI_THETA, psi, "%7.3f", detector, monitor, number)
        number += 1
    return "\n".join(lines) + "\n"


# --- YIG 8 8 2, CAD4 format ----------------------------------------------------------------
WAVELENGTH = 0.55942  # Ag K-alpha1, Angstrom
CELL_A = 12.380       # YIG, cubic Ia-3d, Angstrom
YIG_PRIMARY = (8, 8, 2)
YIG_PSI = (-66.0, 16.0, 0.5)   # first, last psi and step, degrees
YIG_REFERENCE_SEED = 882       # the reference blocks (Python's random)
YIG_SEED = 8821                # the primary blocks
# Known values (on the calculated scan of examples/yig.inp); the program's shift search, on its
# 0.02-degree steps, finds -0.08. The reader takes the background from the profiles' end points
# and subtracts it, so a fit of the deck sees only what is left of it.
YIG_PSI0, YIG_SCALE, YIG_BACKGROUND = 0.085, 0.9, 3.0   # degrees, -, counts per second

PROFILE_POINTS = 96
END_POINTS = 16        # background points at each end of a profile
SPEED_BASE = 16.48     # counts per second of speed code 1 (reader's constant)
TUBECONST_AG = 13.95   # attenuation factor of a negative speed code (Ag tube)
PROFILE_MAX = 999      # largest count an F4.0 field with its point can hold
PRIMARY_SPEED = 4      # slow scan for the weak forbidden reflection
PRIMARY_SIGMA = 6.0    # omega width of the primary profile, points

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


# Counting time per step of the primary blocks: the 96 counts of a profile, divided by 60 and
# multiplied by g, are the step's counts per second.
YIG_TIME = 60.0 / speed_factor(PRIMARY_SPEED)


def profile_shape(sigma):
    """A Gaussian omega profile of width sigma (points) over the 96 points, and its sum."""
    centre = (PROFILE_POINTS - 1) / 2.0
    shape = [math.exp(-0.5 * ((i - centre) / sigma) ** 2) for i in range(PROFILE_POINTS)]
    return shape, sum(shape)


def checked_profile(counts):
    if max(counts) > PROFILE_MAX:
        raise SystemExit("profile count above %d; use a faster or attenuated scan" % PROFILE_MAX)
    return counts


def reference_profile(rng, background, net, sigma):
    """96 noisy counts from Python's random: flat background plus a peak of `net` counts."""
    shape, norm = profile_shape(sigma)
    return checked_profile([poisson_small(rng, background + net * s / norm) for s in shape])


def primary_profile(rng, rate):
    """96 Poisson counts of a primary block of mean `rate` (counts per second): the background
    spread evenly over the profile, the rest as a peak in the middle."""
    shape, norm = profile_shape(PRIMARY_SIGMA)
    shape = np.array(shape) / norm
    mean = YIG_TIME * (YIG_BACKGROUND / PROFILE_POINTS + (rate - YIG_BACKGROUND) * shape)
    return checked_profile([int(c) for c in rng.poisson(mean)])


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
        counts = reference_profile(rng, background, net, sigma)
        lines += block_lines(first_number + i, (h, k, l), "I", 0.0, speed, bragg_theta(h, k, l), counts)
    return lines


def cad4_text(rate, rng):
    """examples/yig.dat: the intensity-control blocks, then one primary block per psi step."""
    lines = [
        " CAD4 PSI-SCAN OUTPUT  YIG  8 8 2  (SYNTHETIC EXAMPLE)",
        " AG TUBE  LAMBDA 0.55942  A 12.380  SPEED CODES: I = 16.48/N * COUNTS/60",
        " MADE FROM THE MODEL BY TOOLS/MAKE_EXAMPLE_SCANS.PY: " +
        known_text(YIG_PSI0, YIG_SCALE, YIG_BACKGROUND, round(YIG_TIME, 3), YIG_SEED).upper(),
        "",
    ]
    lines += reference_blocks(random.Random(YIG_REFERENCE_SEED), 1)
    theta = bragg_theta(*YIG_PRIMARY)
    for i, psi in enumerate(psi_steps(*YIG_PSI)):
        counts = primary_profile(rng, float(rate(psi)))
        lines += block_lines(len(REFERENCES) + 1 + i, YIG_PRIMARY, " ", psi, PRIMARY_SPEED, theta, counts)
    return "\n".join(lines) + "\n"


def main():
    si = (SI_PSI0, SI_SCALE, SI_BACKGROUND)
    si_points = len(psi_steps(*SI_PSI))
    write_checked("si222ag2_obs.inp", "si222ag2.obs", obs_text, si, OBS_SEED, si_points)
    write_checked("si222ag2_hasylab.inp", "si222ag2.dat", hasylab_text, si, HASYLAB_SEED, si_points)
    write_checked("yig.inp", "yig.dat", cad4_text, (YIG_PSI0, YIG_SCALE, YIG_BACKGROUND), YIG_SEED,
                  len(psi_steps(*YIG_PSI)))


if __name__ == "__main__":
    main()

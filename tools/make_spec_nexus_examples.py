#!/usr/bin/python3
"""Writes the synthetic SPEC and NeXus measured scans of the silicon example.

examples/si222ag2.spec  SPEC data file with four psi scans of Si 2 2 2 (a coarse scan of the
                        whole range, a fine scan of one event, the whole range at the deck's
                        step, and a scan aborted part of the way)
examples/si222ag2.nxs   NeXus file holding the third scan as the default plot of its entry
                        (/entry/data, with links to the monitor and the counting time)

Both are made from the calculated scan of examples/si222ag2_noscan.inp (the model), with
Poisson counting noise from fixed seeds, and say in their headers that they are synthetic.
The model scan is computed by running the program on that deck:

    /usr/bin/python3 tools/make_spec_nexus_examples.py [--korva build/korva] [--cal FILE.cal]

Needs numpy and h5py (Debian's python3-numpy and python3-h5py).
"""
import argparse
import os
import shutil
import subprocess
import tempfile

import h5py
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODEL_DECK = os.path.join(ROOT, "examples", "si222ag2_noscan.inp")
SPEC_OUTPUT = os.path.join(ROOT, "examples", "si222ag2.spec")
NEXUS_OUTPUT = os.path.join(ROOT, "examples", "si222ag2.nxs")

SEED = 222
THETA = 10.313            # Bragg angle of Si 2 2 2 at 0.5612 Angstrom, degrees
MONITOR_MEAN = 100000.0   # monitor counts per second at the start of the fill
MONITOR_DECAY = 0.04      # share the beam loses over the whole measurement
EPOCH = 1704067200        # time stamp of the file header (2024-01-01)

# The scans: number, first psi, last psi, intervals, counting time per point (s), points
# measured (None: all; fewer: the scan was aborted).
SCANS = [
    (1, 176.0, 179.0, 60, 5.0, None),
    (2, 177.3, 177.7, 40, 10.0, None),
    (3, 176.0, 179.0, 300, 10.0, None),
    (4, 178.0, 179.0, 100, 10.0, 37),
]
NEXUS_SCAN = 3
NOTE = ("synthetic example, not a measurement: made by tools/make_spec_nexus_examples.py from the "
        "model scan of examples/si222ag2_noscan.inp with Poisson counting noise")


def model_scan(korva, cal):
    """psi (degrees) and calculated intensity (counts per second) of the model's .cal."""
    if cal is None:
        with tempfile.TemporaryDirectory() as work:
            deck = os.path.join(work, os.path.basename(MODEL_DECK))
            shutil.copy(MODEL_DECK, deck)
            subprocess.run([korva, "--quiet", "--no-convert", deck], check=True, stdout=subprocess.DEVNULL)
            data = np.loadtxt(os.path.join(work, "si222ag2.cal"))
    else:
        data = np.loadtxt(cal)
    return data[:, 0], data[:, 1]


def measure(rng, psi_model, rate_model, scan, clock):
    """Rows psi, theta, monitor, seconds, detector of one scan; the clock in seconds moves on."""
    _, first, last, intervals, seconds, measured = scan
    psi = np.round(np.linspace(first, last, intervals + 1), 4)
    if measured is not None:
        psi = psi[:measured]
    rows = []
    for p in psi:
        beam = 1.0 - MONITOR_DECAY * clock / 30000.0
        monitor = rng.poisson(MONITOR_MEAN * beam * seconds)
        rate = np.interp(p, psi_model, rate_model)
        detector = rng.poisson(rate * seconds * beam)
        rows.append((p, THETA, monitor, seconds, detector))
        clock += seconds
    return rows, clock


def spec_text(all_rows):
    lines = ["#F si222ag2.spec", "#E %d" % EPOCH, "#D Mon Jan 01 00:00:00 2024", "#C " + NOTE,
             "#O0 Psi  Theta  Chi  Phi", ""]
    for scan, rows in all_rows:
        number, first, last, intervals, seconds, measured = scan
        lines += ["#S %d  ascan  Psi %g %g %d %g" % (number, first, last, intervals, seconds),
                  "#D Mon Jan 01 00:00:00 2024", "#T %g  (Seconds)" % seconds,
                  "#Q 2 2 2", "#N 5", "#L Psi  Theta  Monitor  Seconds  Detector"]
        for p, theta, monitor, sec, detector in rows:
            lines.append("%.4f %.3f %d %g %d" % (p, theta, monitor, sec, detector))
        if measured is not None:
            lines.append("#C Mon Jan 01 00:00:00 2024.  Scan aborted after %d points." % measured)
        lines.append("")
    return "\n".join(lines)


def write_nexus(path, rows):
    psi = np.array([r[0] for r in rows], dtype=np.float64)
    with h5py.File(path, "w", track_order=True) as f:
        f.attrs["default"] = "entry"
        f.attrs["creator"] = "tools/make_spec_nexus_examples.py"
        f.attrs["NX_class"] = "NXroot"
        entry = f.create_group("entry", track_order=True)
        entry.attrs["NX_class"] = "NXentry"
        entry.attrs["default"] = "data"
        entry["title"] = "Si 2 2 2 psi scan, " + NOTE
        entry["notes"] = NOTE
        monitor = entry.create_group("monitor")
        monitor.attrs["NX_class"] = "NXmonitor"
        monitor["data"] = np.array([r[2] for r in rows], dtype=np.int64)
        monitor["count_time"] = np.array([r[3] for r in rows], dtype=np.float64)
        data = entry.create_group("data", track_order=True)
        data.attrs["NX_class"] = "NXdata"
        data.attrs["signal"] = "counts"
        data.attrs["axes"] = ["psi"]
        data["counts"] = np.array([r[4] for r in rows], dtype=np.int64)
        data["psi"] = psi
        data["psi"].attrs["units"] = "degree"
        data["monitor"] = monitor["data"]          # links, so that a deck line can name them short
        data["count_time"] = monitor["count_time"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korva", default=os.path.join(ROOT, "build", "korva"), help="the program that runs the model deck")
    parser.add_argument("--cal", help="a calculated scan to use instead of running the model deck")
    args = parser.parse_args()
    psi_model, rate_model = model_scan(args.korva, args.cal)
    rng = np.random.default_rng(SEED)
    clock = 0.0
    all_rows = []
    for scan in SCANS:
        rows, clock = measure(rng, psi_model, rate_model, scan, clock)
        all_rows.append((scan, rows))
    with open(SPEC_OUTPUT, "w") as f:
        f.write(spec_text(all_rows))
    write_nexus(NEXUS_OUTPUT, dict((s[0], r) for s, r in all_rows)[NEXUS_SCAN])
    print("written", SPEC_OUTPUT, "and", NEXUS_OUTPUT)


if __name__ == "__main__":
    main()

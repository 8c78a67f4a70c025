#!/usr/bin/python3
"""Writes the synthetic SPEC and NeXus measured scans of the silicon example from the model.

examples/si222ag2.spec  SPEC data file with four psi scans of Si 2 2 2 (a coarse scan of the
                        whole range, a fine scan of one event, the whole range at the deck's
                        step, and a scan aborted part of the way)
examples/si222ag2.nxs   NeXus file holding the third scan as the default plot of its entry
                        (/entry/data, with links to the monitor and the counting time)

The counts are drawn from the calculated scan of examples/si222ag2_spec.inp (the model; the
files hold no reference reflections, so the deck's incident intensity is the default one),
shifted by a known psi offset, scaled, with a known background added, under a beam that decays
slowly (the monitor follows it), with Poisson counting noise from a fixed seed:

    detector counts ~ Poisson(beam * seconds * (scale * calculated(psi - psi0) + background))

The known values are written into the SPEC file's #C line and the NeXus entry's notes (text and
attributes). Scan 3 of the SPEC file and the NeXus file hold the same counts. After writing, the
SPEC and NeXus decks are run on the files and must calculate the model's scan again.

Run with the Debian python3 (numpy, h5py) and the built module:
    PYTHONPATH=build/python /usr/bin/python3 tools/make_spec_nexus_examples.py
Every run writes the same bytes.
"""
import os
import tempfile

import h5py
import numpy as np

import korva

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
SPEC_DECK = os.path.join(EXAMPLES, "si222ag2_spec.inp")
NEXUS_DECK = os.path.join(EXAMPLES, "si222ag2_nexus.inp")
SPEC_OUTPUT = os.path.join(EXAMPLES, "si222ag2.spec")
NEXUS_OUTPUT = os.path.join(EXAMPLES, "si222ag2.nxs")

SEED = 222
THETA = 10.313            # Bragg angle of Si 2 2 2 at 0.5612 Angstrom, degrees
MONITOR_MEAN = 100000.0   # monitor counts per second at the start of the fill
MONITOR_DECAY = 0.04      # share of the beam lost in BEAM_TIME seconds
BEAM_TIME = 30000.0
EPOCH = 1704067200        # time stamp of the file header (2024-01-01)

# Known values on the calculated scan of the SPEC deck: psi offset (degrees), scale and
# background (counts per second) at the full beam of the start. Without reference reflections
# the deck's incident intensity is the default one, about a quarter of what the references of
# the other silicon files give: a scale of 3.2 makes the counts like theirs (scale 0.8). The
# offset is theirs too, one the program's shift search finds (see tools/make_example_scans.py).
PSI0, SCALE, BACKGROUND = 0.0318, 3.2, 2.5

# The scans: number, first psi, last psi, intervals, counting time per point (s), points
# measured (None: all; fewer: the scan was aborted).
SCANS = [
    (1, 176.0, 179.0, 60, 5.0, None),
    (2, 177.3, 177.7, 40, 10.0, None),
    (3, 176.0, 179.0, 300, 10.0, None),
    (4, 178.0, 179.0, 100, 10.0, 37),
]
NEXUS_SCAN = 3


def beam(clock):
    """Share of the starting beam at `clock` seconds."""
    return 1.0 - MONITOR_DECAY * clock / BEAM_TIME


def calculated_scan(deck, measured):
    """psi (degrees) and calculated scan (counts per second) of `deck` run on `measured`."""
    run = korva.Model.from_deck(deck).simulate(measured=measured)
    if run.status != "finished" or not run.has_measured:
        raise SystemExit("%s on %s: %s" % (deck, measured, run.message or "no measured scan read"))
    # The grid as the fit interpolates it: the first psi and equal steps to the last.
    return np.linspace(run.psi[0], run.psi[-1], len(run.psi)), np.asarray(run.calculated, dtype=float)


def measure(rng, rate, scan, clock):
    """Rows psi, theta, monitor, seconds, detector of one scan; the clock in seconds moves on."""
    _, first, last, intervals, seconds, measured = scan
    psi = np.round(np.linspace(first, last, intervals + 1), 4)
    if measured is not None:
        psi = psi[:measured]
    rows = []
    for p in psi:
        b = beam(clock)
        monitor = rng.poisson(MONITOR_MEAN * b * seconds)
        detector = rng.poisson(rate(p) * seconds * b)
        rows.append((p, THETA, monitor, seconds, detector))
        clock += seconds
    return rows, clock


def measure_all(rate):
    """The rows of every scan, and the mean beam of each scan's points."""
    rng = np.random.default_rng(SEED)
    clock = 0.0
    all_rows, mean_beam = [], {}
    for scan in SCANS:
        start = clock
        rows, clock = measure(rng, rate, scan, clock)
        all_rows.append((scan, rows))
        mean_beam[scan[0]] = float(np.mean([beam(start + i * scan[4]) for i in range(len(rows))]))
    return all_rows, mean_beam


def note(mean_beam):
    b = mean_beam[NEXUS_SCAN]
    return ("synthetic example, not a measurement: made from the model (the calculated scan of "
            "examples/si222ag2_spec.inp) by tools/make_spec_nexus_examples.py with psi0 %g deg, scale %g, "
            "background %g counts/s at the full beam, 10 s per point (scan 1: 5 s), Poisson counting noise, "
            "seed %d; the beam and the monitor fall by %g %% in %g s, so scan 3 normalised to its mean monitor "
            "has scale %.4f and background %.4f" %
            (PSI0, SCALE, BACKGROUND, SEED, 100 * MONITOR_DECAY, BEAM_TIME, SCALE * b, BACKGROUND * b))


def spec_text(all_rows, comment):
    lines = ["#F si222ag2.spec", "#E %d" % EPOCH, "#D Mon Jan 01 00:00:00 2024", "#C " + comment,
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


# HDF5 keeps creation times in the object headers unless told not to; without them, and with
# the links and attributes in creation order, every run writes the same bytes.
ORDER = h5py.h5p.CRT_ORDER_TRACKED | h5py.h5p.CRT_ORDER_INDEXED


def untimed(plist):
    plist.set_link_creation_order(ORDER)
    plist.set_attr_creation_order(ORDER)
    plist.set_obj_track_times(False)
    return plist


def new_file(path):
    fcpl = untimed(h5py.h5p.create(h5py.h5p.FILE_CREATE))
    return h5py.File(h5py.h5f.create(path.encode(), h5py.h5f.ACC_TRUNC, fcpl=fcpl))


def new_group(parent, name, nx_class):
    gcpl = untimed(h5py.h5p.create(h5py.h5p.GROUP_CREATE))
    group = h5py.Group(h5py.h5g.create(parent.id, name.encode(), gcpl=gcpl))
    group.attrs["NX_class"] = nx_class
    return group


def new_dataset(group, name, data, dtype=None):
    return group.create_dataset(name, data=data, dtype=dtype, track_times=False)


def write_nexus(path, rows, comment, mean_beam):
    with new_file(path) as f:
        f.attrs["default"] = "entry"
        f.attrs["creator"] = "tools/make_spec_nexus_examples.py"
        f.attrs["NX_class"] = "NXroot"
        entry = new_group(f, "entry", "NXentry")
        entry.attrs["default"] = "data"
        new_dataset(entry, "title", "Si 2 2 2 psi scan, " + comment, h5py.string_dtype())
        known = new_dataset(entry, "notes", comment, h5py.string_dtype()).attrs
        known["psi0"] = PSI0                 # degrees
        known["scale"] = SCALE
        known["background"] = BACKGROUND     # counts per second
        known["count_time"] = 10.0           # seconds per point
        known["seed"] = SEED
        known["mean_beam"] = mean_beam       # of the points: scale and background read with the monitor
        monitor = new_group(entry, "monitor", "NXmonitor")
        new_dataset(monitor, "data", np.array([r[2] for r in rows], dtype=np.int64))
        new_dataset(monitor, "count_time", np.array([r[3] for r in rows], dtype=np.float64))
        data = new_group(entry, "data", "NXdata")
        data.attrs["signal"] = "counts"
        data.attrs["axes"] = ["psi"]
        new_dataset(data, "counts", np.array([r[4] for r in rows], dtype=np.int64))
        new_dataset(data, "psi", np.array([r[0] for r in rows], dtype=np.float64)).attrs["units"] = "degree"
        data["monitor"] = monitor["data"]          # links, so that a deck line can name them short
        data["count_time"] = monitor["count_time"]


def write_files(rate):
    all_rows, mean_beam = measure_all(rate)
    comment = note(mean_beam)
    with open(SPEC_OUTPUT, "w", newline="\n") as f:
        f.write(spec_text(all_rows, comment))
    write_nexus(NEXUS_OUTPUT, dict((s[0], r) for s, r in all_rows)[NEXUS_SCAN], comment, mean_beam[NEXUS_SCAN])


def main():
    # The model: the SPEC deck run on a flat stand-in scan (the deck's calculated scan does not
    # depend on the counts of a file without reference reflections).
    with tempfile.TemporaryDirectory() as work:
        all_rows, _ = measure_all(lambda psi: 10.0)
        stand_in = os.path.join(work, "si222ag2.spec")
        with open(stand_in, "w", newline="\n") as f:
            f.write(spec_text(all_rows, "stand-in"))
        psi, calc = calculated_scan(SPEC_DECK, stand_in + "#3,monitor=Monitor,time=Seconds")
    write_files(lambda p: SCALE * np.interp(p - PSI0, psi, calc) + BACKGROUND)
    for deck in (SPEC_DECK, NEXUS_DECK):
        if not np.array_equal(calculated_scan(deck, "")[1], calc):
            raise SystemExit("%s calculates another scan on the written files" % deck)
    print("written", SPEC_OUTPUT, "and", NEXUS_OUTPUT)


if __name__ == "__main__":
    main()

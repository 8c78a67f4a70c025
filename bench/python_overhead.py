"""Cost of calling through the Python module against the command line, on the same deck.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py build/korva bench/decks/yig_full.inp [PAIRS]

Runs the command line and korva.run (with the same files written) side by side in pairs and
prints the median times and their ratio.
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import korva

cli, deck = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
work = pathlib.Path(tempfile.mkdtemp())
for p in deck.parent.iterdir():
    if p.is_file():
        shutil.copy(p, work / p.name)
target = str(work / deck.name)
cli_s, py_s = [], []
for _ in range(pairs):
    t0 = time.perf_counter()
    subprocess.run([cli, "--quiet", "--no-convert", target], check=True, capture_output=True)
    cli_s.append(time.perf_counter() - t0)
    t0 = time.perf_counter()
    sim = korva.run(target, write_files=True, report_path=str(work / "py.out"))
    py_s.append(time.perf_counter() - t0)
    assert sim.status == "finished", sim.message
c, p = statistics.median(cli_s), statistics.median(py_s)
print(f"python module against the command line, {deck.name}, {pairs} pairs: "
      f"command line {c:.3f} s, Python {p:.3f} s, ratio {p / c:.3f}")
shutil.rmtree(work)

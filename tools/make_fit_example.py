"""Writes examples/si222ag2_fit.obs: the example deck's calculated scan with a known psi offset,
scale and background and Poisson counting noise (10 s per step, fixed seed), for `korva fit`.
Run with the Debian python3 and the built module: PYTHONPATH=build/python /usr/bin/python3 tools/make_fit_example.py"""
import pathlib

import numpy as np

import korva

PSI0, SCALE, BACKGROUND, TIME, SEED = 0.0123, 0.8, 2.5, 10.0, 19

examples = pathlib.Path(__file__).resolve().parent.parent / "examples"
run = korva.Model.from_deck(str(examples / "si222ag2_obs.inp")).simulate()
mean = SCALE * np.interp(run.psi - PSI0, run.psi, run.calculated) + BACKGROUND
counts = np.random.default_rng(SEED).poisson(mean * TIME) / TIME
head = (examples / "si222ag2.obs").read_text().splitlines()[:12]
head[0] = head[0][:57] + (f"   synthetic, made from the model: psi0 {PSI0} deg, scale {SCALE}, background {BACKGROUND}"
                          f" counts/s, {TIME:g} s per step")
rows = [f"    2    2    2    10.313 {p:9.3f} {c:12.4f}     1.000" for p, c in zip(run.psi, counts)]
(examples / "si222ag2_fit.obs").write_text("\n".join(head + rows) + "\n")

"""Runs the silicon 2 2 2 example through the Python module and draws its scans.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/si222_scans.py [OUT.png]

The calculated scan (black) and the synthetic measured scan (red dots) of the bundled deck
examples/si222ag2_obs.inp, with every listed event marked at its psi. As on the program's page,
the measured scan is drawn moved by the psi shift the run found between the two.
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import korva

here = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path("si222_scans.png")

sim = korva.run(str(here / "si222ag2_obs.inp"))
if sim.status != "finished":
    sys.exit(f"korva: {sim.message}")

fig, ax = plt.subplots(figsize=(9, 4.5))
ax.plot(sim.psi, sim.calculated, color="black", lw=1, label="calculated")
measured = ~np.isnan(sim.measured)
shift = sim.psi_shift_deg  # calculated minus measured psi, degrees
ax.plot(sim.psi[measured] + shift, sim.measured[measured], ".", color="tab:red", ms=3, zorder=3,
        label=f"measured (synthetic), moved by the shift found, {shift:+.3f} deg")
shown = sim.events[sim.events["in_scan"]]
for e in shown:
    ax.axvline(e["psi"], color="tab:blue", lw=0.5, alpha=0.4)
strongest = shown[np.argsort(-np.maximum(shown["gain"], shown["loss"]))[:4]]
top = np.nanmax(sim.calculated)
for e in strongest:
    h, k, l = e["secondary"]
    ax.annotate(f"{h} {k} {l}", (e["psi"], top), textcoords="offset points", xytext=(2, 4), fontsize=8,
                color="tab:blue", rotation=90, va="bottom")
ax.set_xlabel("psi (degrees)")
ax.set_ylabel("intensity (counts per second)")
ax.set_title(f"Si 2 2 2, {sim.events['wavelength'][0]:.4f} A: {len(shown)} listed events")
ax.legend(loc="center left")
ax.set_ylim(top=top * 1.25)
fig.tight_layout()
fig.savefig(out, dpi=110)
print(f"written {out}")

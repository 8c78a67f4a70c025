"""What a Simulation shows in a notebook and on a matplotlib axes (pure Python)."""
import html

import numpy as np

from ._plotting import axes_for


def plot_simulation(self, ax=None):
    """Draws the calculated and the measured scan, with the listed events marked.

    The measured scan is drawn moved by the psi shift the run found between the two
    (:attr:`Simulation.psi_shift_deg`), as on the program's page. matplotlib is imported
    only here.

    Parameters
    ----------
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; a new figure's when not given.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on.
    """
    ax = axes_for(ax, (9, 4.5))
    ax.plot(self.psi, self.calculated, color="black", lw=1, label="calculated")
    if self.has_measured:
        measured = ~np.isnan(self.measured)
        shift = self.psi_shift_deg
        ax.plot(self.psi[measured] + shift, self.measured[measured], ".", color="tab:red", ms=3, zorder=3,
                label=f"measured, moved by the shift found, {shift:+.3f} deg")
    events = self.events
    for psi in events["psi"][events["in_scan"]]:
        ax.axvline(psi, color="tab:blue", lw=0.5, alpha=0.4)
    ax.set_xlabel("psi (degrees)")
    ax.set_ylabel("intensity (counts per second)")
    ax.legend(loc="best")
    return ax


def simulation_html(self):
    """A small HTML table of the run for a notebook.

    Returns
    -------
    str
        The table: status, steps and psi range, listed events, the measured scan and its shift.
    """
    rows = [("status", self.status), ("steps", str(len(self.psi)))]
    if len(self.psi):
        rows.append(("psi", f"{self.psi[0]:.6g} .. {self.psi[-1]:.6g} deg"))
    events = self.events
    rows.append(("listed events", f"{int(np.count_nonzero(events['in_scan']))} in the scan, {len(events)} in all"))
    if len(self.calculated):
        rows.append(("calculated", f"{np.nanmin(self.calculated):.6g} .. {np.nanmax(self.calculated):.6g} counts/s"))
    if self.has_measured:
        rows.append(("measured", html.escape(self.measured_file or "the deck's measured scan")))
        rows.append(("psi shift", f"{self.psi_shift_deg:+.4f} deg"))
    if self.message:
        rows.append(("message", self.message))
    body = "".join(f"<tr><th style='text-align:left'>{html.escape(k)}</th><td style='text-align:left'>"
                   f"{v if k == 'measured' else html.escape(v)}</td></tr>" for k, v in rows)
    return f"<table><caption>korva.Simulation</caption>{body}</table>"

"""The energy scan of a model at one azimuth as a read-only object (pure Python)."""
from types import MappingProxyType

from ._plotting import axes_for
from ._results import _frozen, _Result


class EnergyScan(_Result):
    """The result of :meth:`Model.energy_scan`: the primary's intensity at one psi against energy.

    The arrays are read-only numpy arrays in the engine's single precision; ``crossings`` is a
    mapping of arrays (``s.crossings["energy_kev"]``). The result is a mapping too.
    """

    __slots__ = ()
    _FIELDS = {
        "psi": "the azimuth of the scan, degrees",
        "energy_kev": "the energies, keV (read-only array)",
        "intensity": "the calculated intensity at psi, counts per second (the .cal value of a run there)",
        "primary_intensity": "the primary alone, without events, counts per second (read-only array)",
        "reachable": "1 where the primary has a Bragg angle and a psi broadening (read-only array)",
        "crossings": "the events crossing psi: energy_kev, h, k, l, hc, kc, lc, direction, strength, gain, "
                     "loss, width, dpsi_dkev (arrays)",
        "edges": "the absorption edges in range: (label, keV)",
        "threshold": "the threshold of a crossing listed, counts per second",
        "reference": "the azimuthal reference (H, K, L) psi is measured from, None for the built-in rule",
        "psi_sense": "1: psi grows with a right-handed rotation of the crystal about h; -1: the other way",
        "psi_offset": "the offset added to every psi, degrees",
        "measured": "the measured scan beside it (energy_kev, intensity, fitted arrays; scale, background, "
                    "offset_kev, their sigmas, chi2, reduced_chi2, points), None without one",
    }

    def __init__(self, data):
        data = dict(data)
        for name in ("energy_kev", "intensity", "primary_intensity", "reachable"):
            data[name] = _frozen(data[name])
        data["crossings"] = MappingProxyType({k: _frozen(v) for k, v in data["crossings"].items()})
        if data.get("measured") is not None:
            data["measured"] = MappingProxyType({k: _frozen(v) if hasattr(v, "shape") else v
                                                 for k, v in data["measured"].items()})
        super().__init__(data)

    def __repr__(self):
        kev = self._data["energy_kev"]
        span = f"{kev[0]:.6g} .. {kev[-1]:.6g} keV" if len(kev) else "no energies"
        return (f"<korva.EnergyScan psi {self._data['psi']:.6g}, {len(kev)} energies ({span}), "
                f"{len(self._data['crossings']['h'])} events crossing>")

    def plot(self, ax=None):
        """Draws the intensity against energy, the events crossing psi and the edges.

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
        ax.plot(self.energy_kev, self.intensity, color="black", label=f"psi = {self.psi:.3f}")
        ax.plot(self.energy_kev, self.primary_intensity, color="grey", lw=0.8, label="primary alone")
        x = self.crossings
        for kev, gain, loss in zip(x["energy_kev"], x["gain"], x["loss"]):
            ax.axvline(float(kev), color="tab:red" if gain >= loss else "tab:blue", lw=0.6, ls=":")
        for label, kev in self.edges:
            ax.axvline(kev, color="tab:green", ls="--", lw=0.8)
            ax.annotate(label, (kev, 1), xycoords=("data", "axes fraction"), rotation=90, va="top", fontsize=7)
        ax.set_xlabel("energy (keV)")
        ax.set_ylabel("intensity (counts per second)")
        ax.legend(loc="best")
        return ax


EnergyScan._add_fields()

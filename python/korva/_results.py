"""The results of a fit and of an energy map as read-only objects (pure Python).

Both are mappings as well, so that ``result["chi2"]`` reads the same as ``result.chi2``.
"""
from collections.abc import Mapping
from types import MappingProxyType

import numpy as np

from ._plotting import axes_for


def _frozen(value, dtype=None):
    """A read-only numpy array of the value (a list or an array).

    Parameters
    ----------
    value : array_like
        The values.
    dtype : numpy.dtype, optional
        The type of the array (the value's when not given).

    Returns
    -------
    numpy.ndarray
        The values, not writeable.
    """
    a = np.array(value, dtype=dtype)
    a.flags.writeable = False
    return a


class _Result(Mapping):
    """A result read like an object and like a mapping; it never changes."""

    __slots__ = ("_data",)
    _FIELDS = {}

    def __init__(self, data):
        object.__setattr__(self, "_data", data)

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} is read-only")

    @classmethod
    def _add_fields(cls):
        for name, doc in cls._FIELDS.items():
            setattr(cls, name, property(lambda self, key=name: self._data.get(key), doc=doc))


class FitResult(_Result):
    """The result of :meth:`Model.fit`: the numbers `korva fit` prints.

    The arrays (psi, measured, fitted, residuals, sigma, correlation) are read-only float64
    numpy arrays; the result is a mapping too (``r["chi2"]``).
    """

    __slots__ = ()
    _FIELDS = {
        "ok": "the fit converged (else status and message say why)",
        "status": "the fit's status, as `korva fit` prints it",
        "message": "why the fit is not ok, else empty",
        "points": "measured points fitted",
        "iterations": "iterations of the minimiser",
        "chi2": "weighted sum of squares",
        "reduced_chi2": "chi2 per degree of freedom",
        "counting_time": "the counting time of the weights, seconds per step",
        "counting_source": "where it comes from: 'given', 'file' or 'estimated'",
        "counting_text": "the counting time as the report says it",
        "note": "a starting value the fit chose itself, the background the reader took off",
        "free": "names of the free parameters, in the order of the correlation (a tuple)",
        "parameters": "{name: {value, start, unit, free, determined, uncertainty, at_bound}} of all seven (read-only)",
        "correlation": "correlation of the free parameters (free x free, read-only float64 array)",
        "psi": "psi of the points fitted, degrees (read-only float64 array)",
        "measured": "the measured values fitted, counts per second (read-only float64 array)",
        "fitted": "the fitted curve at the points, counts per second (read-only float64 array)",
        "residuals": "(measured - fitted) / sigma (read-only float64 array)",
        "sigma": "the standard uncertainty of each measured value, counts per second (read-only float64 array)",
        "fitted_deck": "the deck with the fitted beam item (None without a fit)",
        "page": "the PostScript page of the fit (None without a fitted scan)",
        "page_files": "the page, its PDF and PNG written (page=FILE), else None",
        "page_note": "why the page was not converted (page=FILE), else None",
        "reference": "the azimuthal reference (H, K, L) psi is measured from, None for the built-in rule",
        "psi_sense": "1: psi grows with a right-handed rotation of the crystal about h; -1: the other way",
        "psi_offset": "the offset added to every psi, degrees",
    }
    _ARRAYS = ("psi", "measured", "fitted", "residuals", "sigma", "correlation")

    def __init__(self, data):
        data = dict(data)
        for name in self._ARRAYS:
            data[name] = _frozen(data[name], np.float64)
        data["parameters"] = MappingProxyType({k: MappingProxyType(v) for k, v in data["parameters"].items()})
        data["free"] = tuple(data["free"])
        super().__init__(data)

    def __repr__(self):
        d = self._data
        if not d["ok"]:
            return f"<korva.FitResult {d['status']}: {d['message']}>"
        values = ", ".join(f"{name} {d['parameters'][name]['value']:.6g}" for name in d["free"])
        return f"<korva.FitResult ok, {d['points']} points, reduced chi2 {d['reduced_chi2']:.4g}: {values}>"

    def plot(self, ax=None):
        """Draws the measured points and the fitted curve.

        matplotlib is imported only here.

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
        ax.plot(self.psi, self.measured, ".", color="tab:red", ms=3, label="measured")
        ax.plot(self.psi, self.fitted, color="black", lw=1, label="fitted")
        ax.set_xlabel("psi (degrees)")
        ax.set_ylabel("intensity (counts per second)")
        ax.legend(loc="best")
        return ax


class EnergyMap(_Result):
    """The result of :meth:`Model.energy_map`: the events of the primary over psi and energy.

    The arrays are read-only numpy arrays in the engine's single precision; ``curves`` and
    ``points`` are mappings of them (``m.points["psi"]``). The result is a mapping too.
    """

    __slots__ = ()
    _FIELDS = {
        "energy_kev": "the energies of the map, keV (read-only array)",
        "wavelength": "their wavelengths, Angstrom (read-only array)",
        "primary_intensity": "the primary intensity at each energy, counts per second (read-only array)",
        "curves": "per event curve: secondary h k l, coupling hc kc lc, direction, first_point (arrays)",
        "points": "per point: curve, energy_index, psi (deg), gain, loss, width (deg) (arrays)",
        "free": "the free psi intervals (from, to), widest first",
        "strong": "the strong events: secondary, direction, psi_first, psi_last, peak, peak_is_gain, peak_kev",
        "edges": "the absorption edges in range: (label, keV)",
        "threshold": "the threshold of an event shown, counts per second",
        "strongest": "the strongest event of the map, counts per second",
        "psi_window": "the psi window (from, to) of the map, degrees",
        "reference": "the azimuthal reference (H, K, L) psi is measured from, None for the built-in rule",
        "psi_sense": "1: psi grows with a right-handed rotation of the crystal about h; -1: the other way",
        "psi_offset": "the offset added to every psi, degrees",
    }

    def __init__(self, data):
        data = dict(data)
        for name in ("energy_kev", "wavelength", "primary_intensity"):
            data[name] = _frozen(data[name])
        for group in ("curves", "points"):
            data[group] = MappingProxyType({k: _frozen(v) for k, v in data[group].items()})
        super().__init__(data)

    def __repr__(self):
        d = self._data
        kev = d["energy_kev"]
        span = f"{kev[0]:.6g} .. {kev[-1]:.6g} keV" if len(kev) else "no energies"
        return (f"<korva.EnergyMap {len(kev)} energies ({span}), {len(d['curves']['h'])} event curves, "
                f"{len(d['free'])} free psi intervals>")

    def plot(self, ax=None):
        """Draws every point of the map at its psi and energy, shaded by its stronger intensity.

        The shade is the logarithm of the larger of gain and loss; the strongest points are
        drawn last. matplotlib is imported only here.

        Parameters
        ----------
        ax : matplotlib.axes.Axes, optional
            The axes to draw on; a new figure's when not given.

        Returns
        -------
        matplotlib.axes.Axes
            The axes drawn on.
        """
        ax = axes_for(ax, (9, 5))
        points = self.points
        strength = np.maximum(points["gain"], points["loss"]).astype(np.float64)
        floor = max(float(self.strongest), 1e-30) * 1e-4  # the shade's lowest value, counts/s
        order = np.argsort(strength, kind="stable")
        shade = ax.scatter(points["psi"][order], self.energy_kev[points["energy_index"][order]],
                           c=np.log10(np.maximum(strength[order], floor)), s=2, cmap="viridis")
        ax.figure.colorbar(shade, ax=ax, label="log10 of gain or loss (counts per second)")
        for lo, hi in self.free:
            ax.axvspan(lo, hi, color="tab:green", alpha=0.15)
        ax.set_xlabel("psi (degrees)")
        ax.set_ylabel("energy (keV)")
        return ax


class PrimaryFigures(_Result):
    """The figures of the primary reflection and the scans of a :class:`Simulation`.

    A read-only mapping too (``s.primary["shift_steps"]``); the per-pass figures are read-only
    numpy arrays.
    """

    __slots__ = ()
    _FIELDS = {
        "bragg_angle": "Bragg angle of the primary per pass, degrees (read-only float64 array)",
        "intensity": "calculated primary intensity per pass, counts per second (read-only float64 array)",
        "events_in_turn": "events of a 360 degree turn per pass (read-only int64 array)",
        "psi_offset": "PsiD from the orientation matrix, degrees",
        "primary_scan_level": "Iprimscan, counts per second",
        "calculated_max": "largest value of the calculated scan, counts per second",
        "calculated_min": "smallest value of the calculated scan, counts per second",
        "measured_max": "largest value of the measured scan, counts per second (0 without one)",
        "measured_min": "smallest value of the measured scan, counts per second (0 without one)",
        "measured_primary": "the measured primary intensity",
        "measured_primary_error": "its uncertainty",
        "shift_steps": "best shift of the measured against the calculated scan, steps",
    }

    def __init__(self, data):
        data = dict(data)
        data["bragg_angle"] = _frozen(data["bragg_angle"], np.float64)
        data["intensity"] = _frozen(data["intensity"], np.float64)
        data["events_in_turn"] = _frozen(data["events_in_turn"], np.int64)
        super().__init__(data)

    def __repr__(self):
        d = self._data
        angles = ", ".join(f"{a:.4f}" for a in d["bragg_angle"])
        return (f"<korva.PrimaryFigures Bragg angle {angles} deg, calculated {d['calculated_min']:.6g} .. "
                f"{d['calculated_max']:.6g} counts/s, shift {d['shift_steps']} steps>")


FitResult._add_fields()
PrimaryFigures._add_fields()
EnergyMap._add_fields()

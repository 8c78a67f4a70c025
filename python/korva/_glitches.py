"""The glitches of a double-crystal monochromator as a read-only object (pure Python)."""
import os
from types import MappingProxyType

from . import _core
from ._plotting import axes_for
from ._results import _frozen, _Result


class Glitches(_Result):
    """The result of :func:`korva.glitches`: every glitch of the range and the relative I0.

    Per glitch: ``energy_kev``, ``crystal`` (1 or 2), ``hkl`` (n x 3), ``width_ev``, ``depth``
    (the dip as I0 shows it), ``secondary_width_ev`` and ``share`` (the secondary alone), ``chi``.
    The I0 curve: ``spectrum_kev`` and ``relative_i0``. ``scan`` is a mapping of the azimuth
    scan's arrays, or None. All arrays are read-only; the result is a mapping too.
    """

    __slots__ = ()
    _FIELDS = {
        "crystal_kind": "the crystal: Si, Ge or C",
        "lattice": "the lattice constant used, Angstrom",
        "energy_kev": "the energy of each glitch, keV (read-only array)",
        "crystal": "the crystal of each glitch, 1 or 2 (read-only array)",
        "hkl": "the secondary reflection of each glitch (n x 3 read-only array)",
        "width_ev": "the estimated full width of each dip in I0, eV",
        "depth": "the estimated relative depth of each dip in I0, 0..1",
        "secondary_width_ev": "the secondary's own range along the scan, eV",
        "share": "chi_g^2 / (chi_g^2 + chi_h^2) of each secondary (moduli of the susceptibilities)",
        "chi": "the modulus of chi_g of each secondary at its energy",
        "spectrum_kev": "the energies of the relative I0 curve, keV",
        "relative_i0": "the relative I0 (product of both crystals' losses)",
        "scan": "the azimuth scan (azimuth, lines, deepest, lost_ev arrays), or None",
    }

    def __init__(self, data):
        data = dict(data)
        for name in ("energy_kev", "crystal", "hkl", "width_ev", "depth", "secondary_width_ev", "share", "chi",
                     "spectrum_kev", "relative_i0"):
            data[name] = _frozen(data[name])
        if data["scan"] is not None:
            data["scan"] = MappingProxyType({k: _frozen(v) for k, v in data["scan"].items()})
        super().__init__(data)

    def __repr__(self):
        n = len(self._data["energy_kev"])
        return f"<korva.Glitches {self._data['crystal_kind']}, {n} glitches>"

    def plot(self, ax=None):
        """Draws the relative I0 against energy with the glitches of each crystal marked.

        Parameters
        ----------
        ax : matplotlib.axes.Axes, optional
            The axes to draw on; a new figure's when not given.

        Returns
        -------
        matplotlib.axes.Axes
            The axes drawn on.
        """
        ax = axes_for(ax, (9, 4))
        ax.plot(self.spectrum_kev, self.relative_i0, color="black", lw=0.8)
        for number, colour in ((1, "tab:red"), (2, "tab:blue")):
            kev = self.energy_kev[self.crystal == number]
            if len(kev):
                ax.plot(kev, [1.01] * len(kev), "|", color=colour, label=f"crystal {number}")
        ax.set_xlabel("energy (keV)")
        ax.set_ylabel("relative I0")
        ax.legend(loc="lower right")
        return ax


Glitches._add_fields()


def glitches(*, energy, crystal="Si", hkl=(1, 1, 1), reference=(1, 0, -1), azimuth=0.0, channel_cut=False,
             lattice=None, scale=0.0, divergence=0.0, scan_azimuth=None, threads=0):
    """The glitches of a double-crystal monochromator, as `korva glitches` lists them.

    Parameters
    ----------
    energy : tuple of float
        (from, to, step) in keV; the relative I0 is given at these energies.
    crystal : str, os.PathLike or Crystal, default "Si"
        "Si", "Ge" or "C" (diamond), the path of a CIF file, or a :class:`korva.Crystal`: any
        cell, with its metric and the structure factors of its reflections (the reference is
        then the indices of a reciprocal-lattice vector; ``lattice`` is not taken with it).
    hkl : tuple of int, default (1, 1, 1)
        The monochromator reflection.
    reference : tuple of int, default (1, 0, -1)
        The direction of azimuth 0 (its part in the crystal's surface).
    azimuth : float or sequence of float, default 0
        The beam azimuth of each crystal (one or two), degrees, right-handed about the outward normal.
    channel_cut : bool, default False
        Both reflections in one lattice (one azimuth).
    lattice : float, optional
        The cubic lattice constant, Angstrom (default: the crystal's).
    scale : float, default 0
        The energies as measured are E / (1 + scale).
    divergence : float, default 0
        The beam's full angular spread in the scattering plane, microradians.
    scan_azimuth : tuple of float, optional
        (from, to, step) in degrees: the glitch lines against the azimuth of crystal 1.
    threads : int, default 0
        Azimuths of the scan computed side by side; 0 for every core.

    Returns
    -------
    Glitches
        The glitches and the relative I0.

    Raises
    ------
    korva.ValueError
        A value out of range (the message names it).
    """
    phis = [float(azimuth)] if isinstance(azimuth, (int, float)) else [float(a) for a in azimuth]
    if not isinstance(crystal, (str, _core.Crystal)):
        crystal = os.fspath(crystal)
    return Glitches(_core._glitches(crystal=crystal, hkl=tuple(hkl), reference=tuple(reference), azimuth=phis,
                                    energy=tuple(energy), channel_cut=channel_cut, lattice=lattice, scale=scale,
                                    divergence=divergence, scan_azimuth=scan_azimuth, threads=threads))

"""Models made from a :class:`korva.Crystal`, structure factors of a model, and Model.with_."""
from __future__ import annotations

from typing import Any, Dict, Optional, Tuple

from . import _core


def model_from_crystal(crystal: "_core.Crystal", *, hkl: Tuple[int, int, int], radiation: str = "Cu",
                       psi: Tuple[float, float] = (-180.0, 180.0), steps_per_degree: float = 50.0,
                       threshold: Optional[float] = None, relative_threshold: float = 0.05,
                       dispersion: str = "", folder: str = "", **changes: Any) -> "_core.Model":
    """A model of the crystal for one primary reflection, as ``korva from-cif`` would make its deck.

    Parameters
    ----------
    crystal : korva.Crystal
        The crystal.
    hkl : tuple of int
        The primary reflection.
    radiation : str, default "Cu"
        Cu, Mo, Ag, a wavelength in Angstrom, or sync:LAMBDA:AMONO:H,K,L:FMONO.
    psi : tuple of float, default (-180, 180)
        The psi range, degrees.
    steps_per_degree : float, default 50
        Scan steps per degree.
    threshold : float, optional
        The listing threshold in counts per second (default: relative_threshold).
    relative_threshold : float, default 0.05
        The listing threshold as a share of the strongest event.
    dispersion : str, default ""
        Where f', f'' come from: "xraylib", "tables" or "none" (default: as from-cif chooses).
    folder : str, default ""
        The folder the deck's file names are taken in.
    **changes
        Anything :meth:`Model.with_` takes (beam values, incident, ...), applied after.

    Returns
    -------
    Model
        The model.

    Raises
    ------
    korva.CifError
        The crystal cannot be made into a deck (an element without a table, ...).
    korva.ValueError
        A value out of range.
    """
    model = _core._model_from_crystal(crystal, hkl, radiation, psi, steps_per_degree, threshold, folder,
                                      dispersion, relative_threshold)
    return model_with(model, **changes) if changes else model


def model_with(self: "_core.Model", **changes: Any) -> "_core.Model":
    """A new model with deck items changed; the model itself stays as it is.

    Parameters
    ----------
    **changes
        psi (a, b) and steps_per_degree (item 6); wavelength (Angstrom) or energy_kev (item 4,
        synchrotron decks); incident (I0, counts per mm^2 and second); the beam's diverp,
        divers (degrees), crystal_radius, block_radius (micrometres) and mosaic (the mosaic
        spread eta, degrees) (item 5); threshold (counts per second) or relative_threshold (a
        share of the strongest event) and interference (True or False) (item 6); orientation
        (the 3 x 3 orientation matrix, item 11, for a deck that has one); reference (h, k, l),
        psi_sense (1 or -1) and psi_offset (degrees): the azimuth frame (the deck words of item
        10, as :meth:`Model.with_azimuth`).

    Returns
    -------
    Model
        The new model.

    Raises
    ------
    korva.ValueError
        An unknown keyword or a value out of range.
    korva.DeckError
        The deck does not read with the change.
    """
    return _core._model_with(self, changes)


def model_structure_factor(self: "_core.Model", hkl: Tuple[int, int, int], *, energy_kev: Optional[float] = None,
                           dispersion: Any = None, details: bool = False) -> Any:
    """The structure factor F of one reflection of the model's crystal, complex.

    Parameters
    ----------
    hkl : tuple of int
        The reflection.
    energy_kev : float, optional
        The photon energy, keV, for f', f'' from xraylib (without it: f' = f'' = 0 unless
        dispersion="deck").
    dispersion : str or dict, optional
        "xraylib", "deck" (the deck's own f', f''), "none", or {element: (f', f'')}.
    details : bool, default False
        A dict with F, d_spacing, stol and the f', f'' per element in place of F alone.

    Returns
    -------
    complex or dict
        F in electrons.

    Raises
    ------
    korva.ValueError
        An index, energy or element that cannot be used.
    """
    return _core._model_structure_factor(self, hkl, energy_kev, dispersion, details)


def crystal_model(self: "_core.Crystal", **options: Any) -> "_core.Model":
    """The same as :meth:`Model.from_crystal` for this crystal.

    Parameters
    ----------
    **options
        The keywords of :meth:`Model.from_crystal` (hkl is required).

    Returns
    -------
    Model
        The model.
    """
    return model_from_crystal(self, **options)

"""KORVA-99: the Renninger (psi) scan of one reflection of a crystal.

A :class:`Model` is an input deck read once (from a deck file, a deck text or a CIF). Its
:meth:`Model.simulate` runs every wavelength pass of the multiple-diffraction engine and returns a
:class:`Simulation`: the listed events as a numpy structured array, the psi grid, the calculated
and measured scans as read-only numpy arrays, the primary figures and the report text. Nothing
is written to disk unless asked (``write_files=True``, ``report_path=...``). The GIL is released
while a simulation runs, so simulations in several threads run at once.

    import korva
    sim = korva.run("examples/si222ag2_obs.inp")
    sim.psi, sim.calculated, sim.measured, sim.events["psi"]

Errors of a deck or a CIF raise :class:`DeckError` or :class:`CifError`, a run that ends early
raises :class:`RunError`, all of them :class:`Error`, with the program's own message; impossible
values raise :class:`ValueError` (a :class:`korva.Error` and a builtin ValueError).
"""
from . import _core
from ._core import (
    CifError,
    DeckError,
    Error,
    Model,
    RunError,
    Simulation,
    ValueError,
    angstrom_to_kev,
    kev_to_angstrom,
    run,
)
from ._simulation import plot_simulation, simulation_html

__version__ = _core.__version__

__all__ = [
    "CifError",
    "DeckError",
    "Error",
    "Model",
    "RunError",
    "Simulation",
    "ValueError",
    "__version__",
    "angstrom_to_kev",
    "kev_to_angstrom",
    "run",
]

Simulation.plot = plot_simulation
Simulation._repr_html_ = simulation_html
del plot_simulation, simulation_html

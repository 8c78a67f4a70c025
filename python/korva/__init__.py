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
    Crystal,
    DeckError,
    Diagnostic,
    DynamicalScan,
    DynamicalSimulation,
    Error,
    Model,
    RockingCurve,
    RunError,
    Simulation,
    ValueError,
    angstrom_to_kev,
    kev_to_angstrom,
    run,
)
from . import _crystal
from ._orientation import MeasuredOrientation, measured_orientation_of
from . import _dynamical  # noqa: F401  (Model.simulate with the choice of model)
from ._results import EnergyMap, FitResult, PrimaryFigures
from ._energy_scan import EnergyScan
from ._glitches import Glitches, glitches
from ._simulation import plot_simulation, simulation_html
from ._survey import edge_energy_kev, survey
from ._survey_table import SurveyResult

__version__ = _core.__version__

__all__ = [
    "CifError",
    "Crystal",
    "DeckError",
    "Diagnostic",
    "DynamicalScan",
    "DynamicalSimulation",
    "EnergyMap",
    "EnergyScan",
    "Error",
    "FitResult",
    "Glitches",
    "MeasuredOrientation",
    "Model",
    "PrimaryFigures",
    "RockingCurve",
    "RunError",
    "Simulation",
    "SurveyResult",
    "ValueError",
    "__version__",
    "angstrom_to_kev",
    "edge_energy_kev",
    "glitches",
    "kev_to_angstrom",
    "run",
    "survey",
]

# The result classes are the package's, as the extension's classes are (korva.FitResult).
for _result in (EnergyMap, EnergyScan, FitResult, Glitches, MeasuredOrientation, PrimaryFigures, SurveyResult):
    _result.__module__ = __name__
del _result

Simulation.plot = plot_simulation
Model.from_crystal = staticmethod(_crystal.model_from_crystal)
Model.with_ = _crystal.model_with
Model.structure_factor = _crystal.model_structure_factor
Crystal.model = _crystal.crystal_model
Simulation._repr_html_ = simulation_html


def _returning(method, result):
    """The method of the extension with its result wrapped in a result class.

    Parameters
    ----------
    method : callable
        The extension's method (of Model).
    result : type
        The class its dict is wrapped in.

    Returns
    -------
    callable
        The method of the package, with the extension's docstring.
    """

    def wrapped(self, **options):
        return result(method(self, **options))

    wrapped.__name__ = wrapped.__qualname__ = method.__name__
    wrapped.__qualname__ = f"Model.{method.__name__}"
    wrapped.__doc__ = method.__doc__.replace("-> dict", f"-> korva.{result.__name__}", 1)
    return wrapped


def _primary(self, _figures=Simulation.primary.fget):
    """Figures of the primary reflection and the scans (PrimaryFigures, made once)."""
    figures = self.__dict__.get("_primary")
    if figures is None:
        figures = self.__dict__["_primary"] = PrimaryFigures(_figures(self))
    return figures


Simulation.primary = property(_primary, doc=_primary.__doc__)
Simulation.measured_orientation = property(
    measured_orientation_of, doc="the measured-scan file's orientation (MeasuredOrientation), or None")
del measured_orientation_of
Model.fit = _returning(Model.fit, FitResult)
Model.energy_map = _returning(Model.energy_map, EnergyMap)
Model.energy_scan = _returning(Model.energy_scan, EnergyScan)
del plot_simulation, simulation_html

"""Model.simulate with the choice of model: the mosaic model (the extension's simulate) or the
dynamical model of a perfect-crystal plate."""
import inspect

from ._core import Model, ValueError

_UNSET = object()
_mosaic_simulate = Model.simulate
_MOSAIC = ("psi", "steps_per_degree", "wavelength", "energy_kev", "threads", "measured", "write_files",
           "report_path", "max_search", "progress", "incident", "polarisation", "analyser", "channel", "reference",
           "psi_sense", "psi_offset")
# The incident waves the dynamical model takes (its default: sigma).
_DYNAMICAL_POLARISATIONS = ("sigma", "pi", "unpolarised")
_DYNAMICAL = ("thickness", "surface", "rocking", "polarisation", "absorption", "window", "max_beams", "threads",
              "four_n")
# How psi is measured: the same as for the mosaic model (Model.with_azimuth).
_AZIMUTH = ("reference", "psi_sense", "psi_offset")


def simulate(self, *, psi=_UNSET, steps_per_degree=_UNSET, wavelength=_UNSET, energy_kev=_UNSET, threads=_UNSET,
             measured=_UNSET, write_files=_UNSET, report_path=_UNSET, max_search=_UNSET, progress=_UNSET,
             incident=_UNSET, polarisation=_UNSET, analyser=_UNSET, channel=_UNSET, reference=_UNSET,
             psi_sense=_UNSET, psi_offset=_UNSET, model=None, thickness=_UNSET, surface=_UNSET, rocking=_UNSET,
             absorption=_UNSET, window=_UNSET, max_beams=_UNSET, four_n=_UNSET):
    given = {k: v for k, v in locals().items() if v is not _UNSET and k not in ("self", "model")}
    if model is None:
        model = self.model_words["model"]
    if model == "dynamical":
        if "polarisation" in given and given["polarisation"] not in _DYNAMICAL_POLARISATIONS:
            raise ValueError("the dynamical model's polarisation must be sigma, pi or unpolarised, not %r"
                             % (given["polarisation"],))
        wrong = sorted(set(given) - set(_DYNAMICAL) - set(_AZIMUTH))
        if wrong:
            raise TypeError("simulate(model='dynamical') takes no argument %r (it takes %s)"
                            % (wrong[0], ", ".join(_DYNAMICAL + _AZIMUTH)))
        azimuth = {k: given.pop(k) for k in _AZIMUTH if k in given}
        target = self.with_azimuth(**azimuth) if azimuth else self
        return target._simulate_dynamical(**given)
    if model != "mosaic":
        raise ValueError("the model must be mosaic or dynamical, not %r" % (model,))
    wrong = sorted(set(given) - set(_MOSAIC))
    if wrong:
        raise TypeError("simulate(model='mosaic') takes no argument %r (the dynamical model's)" % (wrong[0],))
    return _mosaic_simulate(self, **given)


_DYNAMICAL_PARAMETERS = """model : str, optional
    The deck's word model= when not given (see Model.with_model), else "mosaic".
    "mosaic": the mosaic model, with the arguments above; a Simulation is returned.
    "dynamical": the deck's psi steps in a perfect-crystal plate (the N-beam solution over the
    waves within the excitation window at every step); a DynamicalSimulation is returned,
    whose ``.dynamical`` holds ``.beams``, ``.powers``, ``.reflectivity`` and ``.integrated``.
    It takes threads, polarisation ("sigma", the default, "pi" or "unpolarised": their
    mean, as from a tube), reference, psi_sense and psi_offset (psi means what it means
    for the mosaic model) and the arguments below.
thickness : float, optional
    Dynamical model: micrometres; semi-infinite when not given (a Laue case needs one).
surface : tuple of float, optional
    Dynamical model: indices of the surface's outward normal; the primary's when not given.
rocking : tuple of float, optional
    Dynamical model: (from, to, step) in microradians about the primary's angle; the
    integrated reflectivity per step is then in ``.integrated``.
absorption : bool, default True
    Dynamical model: False gives f'' = 0 (a non-absorbing crystal).
window : float, default 30
    Dynamical model: a wave takes part when abs(beta) <= window abs(chi_0).
max_beams : int, default 12
    Dynamical model: N at most, 2 to 24.
four_n : bool, default False
    Dynamical model: True solves every step in the 4N x 4N form with specular waves (it is used
    anyway at steps where a wave grazes the surface).
"""


def _simulate_doc(mosaic_doc):
    body = inspect.cleandoc(mosaic_doc or "")
    if body.startswith("simulate("):
        body = body.split("\n", 1)[1].lstrip()
    body = body.split("\n", 1)[1] if "\n" in body else ""
    head, returns = body.split("\nReturns\n-------\n", 1)
    return ("Runs the model: the mosaic model, or a perfect-crystal plate with model='dynamical'.\n"
            + head.rstrip() + "\n" + _DYNAMICAL_PARAMETERS + "\nReturns\n-------\n"
            + "Simulation or DynamicalSimulation\n    The mosaic model's run, or the dynamical model's.\n"
            + returns.split("\n", 2)[2] if returns.count("\n") >= 2 else "")


simulate.__doc__ = _simulate_doc(_mosaic_simulate.__doc__)
Model.simulate = simulate

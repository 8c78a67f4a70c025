"""The package around the extension: arrays as read-only views made once, reprs, the plot,
the version, the docstrings and the type stubs."""
import ast
import collections.abc
import gc
import inspect
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
STUBS = pathlib.Path(korva.__file__).with_name("__init__.pyi")
ARRAYS = ("events", "psi", "calculated", "measured")


@pytest.fixture(scope="module")
def sim():
    return korva.run(str(EXAMPLES / "si222ag2_obs.inp"), threads=2)


@pytest.mark.parametrize("name", ARRAYS)
def test_arrays_are_made_once_and_read_only(sim, name):
    a = getattr(sim, name)
    assert getattr(sim, name) is a
    assert not a.flags.writeable
    with pytest.raises(ValueError):
        a[0] = a[0]
    # A writeable view of it cannot be made either: nothing written to it is silently lost.
    with pytest.raises(ValueError):
        a.view().flags.writeable = True


def test_arrays_outlive_the_simulation():
    s = korva.run(str(EXAMPLES / "si222ag2_obs.inp"), threads=2)
    psi, events, expected = s.psi, s.events, (s.psi[0], s.psi[-1], len(s.events))
    del s
    gc.collect()
    assert (psi[0], psi[-1], len(events)) == expected
    assert np.isfinite(events["psi"]).all()


def test_values_are_float64(sim):
    for name in ("psi", "calculated", "measured"):
        assert getattr(sim, name).dtype == np.float64
    for field in ("wavelength", "psi", "gain", "loss", "width", "beta"):
        assert sim.events.dtype[field] == np.float64
    # Doubles cross the interface unrounded.
    for angstrom in (0.56123456789012, 1.5405929, 0.2):
        assert korva.kev_to_angstrom(korva.angstrom_to_kev(angstrom)) == pytest.approx(angstrom, rel=1e-15)
    # The psi grid is the .cal file's (printed with three decimals).
    cal = [float(line[:10]) for line in sim.calculated_text.splitlines()]
    assert np.allclose(cal, sim.psi, atol=5e-4)


def test_psi_shift_in_degrees(sim):
    steps_per_degree = (len(sim.psi) - 1) / (sim.psi[-1] - sim.psi[0])
    assert sim.steps_per_degree == pytest.approx(steps_per_degree, rel=1e-5)
    assert sim.psi_shift_deg == pytest.approx(sim.primary["shift_steps"] / steps_per_degree, rel=1e-5)
    assert sim.primary["shift_steps"] != 0
    plain = korva.run(str(EXAMPLES / "si222ag2_noscan.inp"), threads=2)
    assert not plain.has_measured and plain.psi_shift_deg == 0


def test_version_is_the_project_version():
    project = re.search(r"project\(korva99 VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
    assert korva.__version__ == project


def test_reprs_say_what_the_object_is(sim):
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    assert re.fullmatch(r'<korva\.Model "Sig3 .*": primary 2 2 2, 0\.5612 A, psi 176 \.\. 179 deg, 1000 steps/deg>',
                        repr(model))
    assert re.fullmatch(r"<korva\.Simulation finished, \d+ listed events, 3001 steps, psi 176 \.\. 179 deg, "
                        r"measured \(shift [-+]\d\.\d+ deg\)>", repr(sim))
    html = sim._repr_html_()
    assert html.startswith("<table>") and html.endswith("</table>")
    assert "finished" in html and "3001" in html and f"{sim.psi_shift_deg:+.4f} deg" in html
    for cls in (korva.Simulation, korva.Model, korva.DeckError, korva.FitResult, korva.EnergyMap, korva.PrimaryFigures):
        assert cls.__module__ == "korva", cls
    assert "korva.Simulation" in korva.run.__doc__.splitlines()[0]


def test_plot_draws_the_scans_and_imports_matplotlib_only_then(sim, tmp_path):
    code = "import sys, korva; print('matplotlib' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, check=True)
    assert out.stdout.strip() == "False"
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots()
    assert sim.plot(ax=ax) is ax
    calculated, measured = ax.lines[0], ax.lines[1]
    assert np.array_equal(calculated.get_xdata(), sim.psi)
    shown = ~np.isnan(sim.measured)
    assert np.allclose(measured.get_xdata(), sim.psi[shown] + sim.psi_shift_deg)
    fig.savefig(tmp_path / "scan.png")
    plt.close(fig)
    new = sim.plot()
    assert new.figure is not fig
    plt.close(new.figure)


def stub_tree():
    """The stubs' module-level functions and classes, each class with its members."""
    tree = ast.parse(STUBS.read_text())
    functions = {n.name: n for n in tree.body if isinstance(n, ast.FunctionDef)}
    classes = {n.name: {member_name(m): m for m in n.body if isinstance(m, (ast.FunctionDef, ast.AnnAssign))}
               for n in tree.body if isinstance(n, ast.ClassDef)}
    variables = {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    return functions, classes, variables


def member_name(node):
    return node.name if isinstance(node, ast.FunctionDef) else node.target.id


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_stubs_match_the_module():
    functions, classes, variables = stub_tree()
    assert public(dir(korva)) == public(functions) | public(classes)
    assert set(korva.__all__) == set(functions) | set(classes) | variables
    for name, members in classes.items():
        cls = getattr(korva, name)
        stubbed = set(members)
        if issubclass(cls, BaseException):
            # An exception's attributes are its instances' (RunError's message, report, exit_code).
            stubbed = {n for n, m in members.items() if isinstance(m, ast.FunctionDef)}
            own = public(dir(cls)) - public(dir(Exception))
        else:
            own = public(dir(cls))
        assert own == public(stubbed), name
        if "_repr_html_" in stubbed:
            assert hasattr(cls, "_repr_html_")


def parameters_of(node):
    names = [a.arg for a in node.args.posonlyargs + node.args.args + node.args.kwonlyargs]
    if node.args.kwarg is not None:
        names.append(node.args.kwarg.arg)
    return [n for n in names if n != "self"]


def test_every_public_name_has_a_numpydoc_docstring():
    functions, classes, _ = stub_tree()
    documented = [(name, getattr(korva, name), node) for name, node in functions.items()]
    for cls_name, members in classes.items():
        cls = getattr(korva, cls_name)
        assert (cls.__doc__ or "").strip(), cls_name
        for node in members.values():
            if not isinstance(node, ast.FunctionDef) or node.name.startswith("__"):
                continue
            # What the result classes take from Mapping (get, keys, ...) is Python's own.
            if getattr(collections.abc.Mapping, node.name, None) is not getattr(cls, node.name):
                documented.append((f"{cls_name}.{node.name}", getattr(cls, node.name), node))
    for name, obj, node in documented:
        if isinstance(obj, property):
            assert (obj.__doc__ or "").strip(), name
            continue
        doc = inspect.cleandoc(obj.__doc__ or "")
        assert doc.strip(), name
        if any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list):
            continue
        if parameters_of(node):
            assert "\nParameters\n----------\n" in doc, name
            for p in parameters_of(node):
                assert re.search(rf"^(\*\*)?{p}( :|$)", doc, re.M), f"{name}: parameter {p}"
        assert "\nReturns\n-------\n" in doc, name


@pytest.fixture(scope="module")
def fitted():
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    return model.fit(counting_time=10, measured=str(EXAMPLES / "si222ag2_fit.obs"), range=(176.0, 177.0), threads=2)


def test_fit_result_is_read_only_with_float64_arrays(fitted):
    assert isinstance(fitted, korva.FitResult) and fitted.ok
    for name in ("psi", "measured", "fitted", "residuals", "sigma", "correlation"):
        a = getattr(fitted, name)
        assert a is fitted[name] and a.dtype == np.float64 and not a.flags.writeable, name
    assert fitted.correlation.shape == (3, 3)
    with pytest.raises(AttributeError):
        fitted.chi2 = 0
    assert dict(fitted)["chi2"] == fitted.chi2
    assert re.fullmatch(r"<korva\.FitResult ok, 1001 points, reduced chi2 [\d.]+: psi0 [-\d.e]+, scale [\d.e-]+, "
                        r"background [-\d.e]+>", repr(fitted))
    failed = korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp")).fit()
    assert repr(failed) == f"<korva.FitResult no measured scan: {failed.message}>"


def test_energy_map_result(tmp_path):
    m = korva.Model.from_deck(str(EXAMPLES / "si222_map.inp")).energy_map(energy=(7.0, 7.5, 0.05), threads=2)
    assert isinstance(m, korva.EnergyMap)
    assert m.points["psi"] is m["points"]["psi"] and not m.points["psi"].flags.writeable
    assert not m.energy_kev.flags.writeable and len(m.energy_kev) == 11
    assert re.fullmatch(r"<korva\.EnergyMap 11 energies \(7 \.\. 7\.5 keV\), \d+ event curves, \d+ free psi intervals>",
                        repr(m))
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ax = m.plot()
    assert len(ax.collections[0].get_offsets()) == len(m.points["psi"])
    ax.figure.savefig(tmp_path / "map.png")
    plt.close(ax.figure)


def test_fit_plot_draws_measured_and_fitted(fitted):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ax = fitted.plot()
    assert np.array_equal(ax.lines[0].get_ydata(), fitted.measured)
    assert np.array_equal(ax.lines[1].get_ydata(), fitted.fitted)
    plt.close(ax.figure)


def runtime_parameters(obj):
    """The parameter names of a function of the package, without self.

    Parameters
    ----------
    obj : callable
        A function of the extension (its signature is the docstring's first line) or of Python.

    Returns
    -------
    list of str
        The names in order.
    """
    first = (obj.__doc__ or "").lstrip().splitlines()[0]
    m = re.match(rf"{obj.__name__}\((.*)\) ->", first)
    if m:
        names, depth, part = [], 0, ""
        for ch in m.group(1) + ",":
            depth += ch in "([" and 1 or ch in ")]" and -1 or 0
            if ch == "," and depth == 0:
                names.append(part.split(":")[0].strip())
                part = ""
            else:
                part += ch
        return [n for n in names if n not in ("self", "*", "")]
    return [n for n in inspect.signature(obj).parameters if n != "self"]


def test_stub_signatures_are_the_module_s():
    functions, classes, _ = stub_tree()
    checked = [(getattr(korva, n), node) for n, node in functions.items()]
    for cls_name in ("Model", "Simulation", "FitResult", "EnergyMap"):
        cls = getattr(korva, cls_name)
        for name, node in classes[cls_name].items():
            if isinstance(node, ast.FunctionDef) and not name.startswith("__") and \
                    not any(getattr(d, "id", "") == "property" for d in node.decorator_list) and \
                    getattr(collections.abc.Mapping, name, None) is not getattr(cls, name):
                checked.append((getattr(cls, name), node))
    assert len(checked) > 10
    for obj, node in checked:
        assert runtime_parameters(obj) == parameters_of(node), node.name


def test_run_takes_the_options_of_simulate():
    deck = str(EXAMPLES / "si222ag2_noscan.inp")
    options = dict(psi=(176.5, 177.0), steps_per_degree=200, energy_kev=20.0, threads=2)
    direct = korva.run(deck, **options)
    through_model = korva.Model.from_deck(deck).simulate(**options)
    assert len(direct.psi) == 101
    assert np.array_equal(direct.calculated, through_model.calculated)
    assert np.array_equal(direct.events, through_model.events)


def test_fit_takes_starting_values(fitted):
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    r = model.fit(counting_time=10, measured=str(EXAMPLES / "si222ag2_fit.obs"), range=(176.0, 177.0), threads=2,
                  start={"psi0": 0.02, "scale": 0.5})
    assert r.parameters["psi0"]["start"] == 0.02 and r.parameters["scale"]["start"] == 0.5
    assert r.ok and r.parameters["psi0"]["value"] == pytest.approx(fitted.parameters["psi0"]["value"], abs=1e-4)
    with pytest.raises(korva.ValueError, match="start: 'phi' is not a parameter"):
        model.fit(start={"phi": 1.0})


def test_fit_parameters_are_read_only(fitted):
    with pytest.raises(TypeError):
        fitted.parameters["psi0"]["value"] = 0
    with pytest.raises(TypeError):
        fitted.parameters["psi1"] = {}
    assert fitted.free == ("psi0", "scale", "background")


def test_primary_figures_are_made_once_and_read_only(sim):
    p = sim.primary
    assert isinstance(p, korva.PrimaryFigures) and sim.primary is p
    assert p.shift_steps == p["shift_steps"] and p.bragg_angle.dtype == np.float64
    assert not p.bragg_angle.flags.writeable and len(p.intensity) == len(p.bragg_angle) == 1
    with pytest.raises(TypeError):
        p["shift_steps"] = 0
    assert repr(p).startswith(f"<korva.PrimaryFigures Bragg angle {p.bragg_angle[0]:.4f} deg")

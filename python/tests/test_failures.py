"""Every failure of the module raises a korva.Error that says where and what was expected;
non-finite and absurd values are refused before they reach a deck or a run."""
import math
import os
import pathlib

import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
GOLDEN_DECKS = SOURCE / "tests" / "golden" / "decks"
SI_CIF = str(EXAMPLES / "cif" / "si.cif")
NAN, INF = float("nan"), float("inf")


def test_one_hierarchy_of_exceptions_raise():
    for name in ("DeckError", "CifError", "RunError", "ValueError"):
        assert issubclass(getattr(korva, name), korva.Error), name
    assert issubclass(korva.ValueError, ValueError)
    assert not issubclass(korva.Error, ValueError)
    assert korva.RunError.__doc__ and korva.ValueError.__doc__


@pytest.fixture(scope="module")
def si():
    return korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp"))


# Runs that end early raise RunError with the report's message and the deck line.
@pytest.mark.parametrize("adjust, parts", [
    ({"energy_kev": 1.98}, ["outside of the Ewald-sphere", "line 4 (radiation): the wavelength 6.26"]),
    ({"wavelength": 5.0}, ["outside of the Ewald-sphere", "expected: a wavelength of at most 3.13"]),
    ({"steps_per_degree": 1e9}, ["Number of steps = (psie - psia)*zsw is to large", "line 6 (scan)"]),
    ({"max_search": 1000}, ["the limit is 1000"]),
])
def test_runs_that_end_early_raise_run_error(si, adjust, parts):
    with pytest.raises(korva.RunError) as caught:
        si.simulate(**adjust)
    e = caught.value
    for part in parts:
        assert part in str(e)
    assert e.exit_code == 1 and str(e) == e.message
    assert e.message.splitlines()[0] in e.report


def test_a_deck_of_600_events_raises_run_error():
    with pytest.raises(korva.RunError, match="drumin on the sixth input line"):
        korva.run(str(GOLDEN_DECKS / "stop_600_events.inp"))


@pytest.mark.parametrize("text, part", [
    ("", "line 1 (title): the deck ends here"),
    ("title\n", "line 2 (page name): the deck ends here"),
    ("t\np.ps\n5.43 5.43 nan 90 90 90\n", "line 3 (cell): 'nan' (c) is not a number (NaN)"),
    ("t\np.ps\n5.43 5.43 1e39 90 90 90\n", "line 3 (cell): '1e39' (c) is not a finite single-precision number"),
    ("t\np.ps\n5.43 5.43 5.43 90 90\nAg\n", "line 3 (cell): 5 values on the line, expected 6"),
    ("t\np.ps\n5.43 5.43 5.43 90 90 90\nCx\n", "line 4 (radiation): 'Cx' is no tube line"),
])
def test_bad_deck_texts_raise_with_line_and_text(text, part):
    with pytest.raises(korva.DeckError) as caught:
        korva.Model.from_text(text)
    assert part in str(caught.value)


def test_a_deck_file_that_is_no_text_raises(tmp_path):
    with pytest.raises(korva.DeckError, match="not a regular file"):
        korva.Model.from_deck("/dev/zero")
    nul = tmp_path / "nul.inp"
    nul.write_bytes(b"title\nx.ps\n\0\0")
    with pytest.raises(korva.DeckError, match="NUL bytes"):
        korva.Model.from_deck(str(nul))
    deck = tmp_path / "yig.inp"
    lines = (EXAMPLES / "yig_noscan.inp").read_text().splitlines()
    lines[5] = "179. 176. 50  0  1. 0."
    deck.write_text("\n".join(lines) + "\n")
    with pytest.raises(korva.DeckError, match=r"yig.inp, line 6\): psie = 176") as caught:
        korva.run(str(deck))
    assert "psia (179)" in str(caught.value)


@pytest.mark.parametrize("answer, type_name", [("no", "str"), (1, "int"), ([], "list")])
def test_a_progress_callback_that_answers_no_bool_raises_type_error(si, answer, type_name):
    with pytest.raises(TypeError, match="the progress callback must return True/False or None, not " + type_name):
        si.simulate(progress=lambda p: answer)


@pytest.mark.parametrize("function", [korva.kev_to_angstrom, korva.angstrom_to_kev])
@pytest.mark.parametrize("value", [0.0, -1.0, NAN, INF, -INF, 1e-320])
def test_photon_conversions_raise_for_values_without_a_photon(function, value):
    with pytest.raises(korva.ValueError, match="must be a finite number above 0"):
        function(value)


def test_photon_conversions_of_good_values():
    assert korva.kev_to_angstrom(12.398419843) == pytest.approx(1.0)
    assert korva.angstrom_to_kev(korva.kev_to_angstrom(8.0)) == pytest.approx(8.0)


@pytest.mark.parametrize("kwargs", [
    {"psi": (NAN, 10.0)}, {"psi": (0.0, INF)}, {"psi": (-1e39, 0.0)}, {"psi": (10.0, 5.0)},
    {"steps_per_degree": NAN}, {"steps_per_degree": INF}, {"steps_per_degree": 0.0}, {"steps_per_degree": -1.0},
    {"wavelength": NAN}, {"wavelength": INF}, {"wavelength": 0.0}, {"wavelength": -1.0},
    {"energy_kev": NAN}, {"energy_kev": INF}, {"energy_kev": 0.0}, {"energy_kev": -12.0},
    {"threads": -1}, {"threads": 10 ** 6},
    {"max_search": 0.0}, {"max_search": NAN}, {"max_search": INF},
])
def test_simulate_raises_value_error_for_non_finite_and_absurd_values(si, kwargs):
    with pytest.raises(korva.ValueError) as caught:
        si.simulate(**kwargs)
    assert isinstance(caught.value, ValueError) and isinstance(caught.value, korva.Error)
    message = str(caught.value)
    assert "nan" not in message.split() and "inf" not in message.split(), message


@pytest.mark.parametrize("kwargs, part", [
    ({"psi": (179.0, 176.0)}, "the psi range must end after it starts (from 179 to 176 degrees)"),
    ({"psi": (NAN, 10.0)}, "the psi range's start must be a finite number"),
    ({"psi": (0.0, 400.0)}, "must lie within -180..180 degrees"),
    ({"steps_per_degree": -1.0}, "the steps per degree must be above 0, not -1"),
    ({"steps_per_degree": INF}, "the steps per degree must be a finite number"),
    ({"threshold": -1.0}, "the listing threshold must be 0 counts per second or more, not -1"),
    ({"threshold": NAN}, "the listing threshold must be a finite number"),
    ({"radiation": "1e39"}, "the wavelength of radiation '1e39' must lie between 0.01 and 100 Angstrom"),
    ({"radiation": "1e-30"}, "must lie between 0.01 and 100 Angstrom"),
    ({"radiation": "nan"}, "radiation 'nan' is none of"),
    ({"hkl": (1000, 0, 0)}, "the indices of the primary reflection must lie within -999..999, not 1000"),
])
def test_from_cif_raises_as_the_command_line_refuses(kwargs, part):
    arguments = {"hkl": (2, 2, 2), "radiation": "Ag", **kwargs}
    with pytest.raises(korva.ValueError) as caught:
        korva.Model.from_cif(SI_CIF, **arguments)
    assert part in str(caught.value)


def test_from_cif_of_issue_values_raises_before_writing_a_deck():
    with pytest.raises(korva.ValueError):
        korva.Model.from_cif(SI_CIF, hkl=(2, 2, 2), psi=(179, 176), threshold=-1, steps_per_degree=-1)


def test_a_good_run_still_finishes(si):
    sim = si.simulate(psi=(176.0, 176.5), steps_per_degree=200.0)
    assert sim.status == "finished" and sim.exit_code == 0 and sim.message == ""
    assert all(math.isfinite(v) for v in sim.calculated)

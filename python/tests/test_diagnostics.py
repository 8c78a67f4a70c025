"""What a run found, as korva.Diagnostic objects: the error of a run that ended early (on
korva.RunError) and the warnings of a finished run (on korva.Simulation)."""
import os
import pathlib

import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"


def deck_lines(name):
    return (EXAMPLES / name).read_text().splitlines()


@pytest.mark.parametrize("deck, line, text, code, item", [
    ("yig_noscan.inp", 3, "3.0 0.0003 1.0 3.1 0.0004 0.5", "primary-unreachable", 4),
    ("yig_noscan.inp", 5, "-66.   16. 1.0E9  0  1. 0.", "crystal-arrays", 6),
    ("yig.inp", 22, "no_such_scan.dat", "measured-scan", 12),
])
def test_a_run_that_ends_early_raises_with_its_diagnostic(tmp_path, deck, line, text, code, item):
    lines = deck_lines(deck)
    lines[line] = text
    model = korva.Model.from_text("\n".join(lines) + "\n", str(tmp_path))
    with pytest.raises(korva.RunError) as caught:
        model.simulate(threads=1)
    e = caught.value
    errors = [d for d in e.diagnostics if not d.warning]
    assert [d.code for d in errors] == [code]
    d = errors[0]
    assert isinstance(d, korva.Diagnostic)
    assert (d.item, d.line, d.warning) == (item, line + 1, False)
    assert d.text == e.message
    assert d.text.splitlines()[-1] in e.report
    assert repr(d).startswith(f"<korva.Diagnostic {code} item {item} line {line + 1}: ")


def test_warnings_are_diagnostics_of_a_finished_run(tmp_path):
    lines = deck_lines("yig_noscan.inp")
    lines[2] = "12.380  12.380  12.5   90. 90. 90."
    sim = korva.Model.from_text("\n".join(lines) + "\n", str(tmp_path)).simulate(threads=1)
    assert sim.status == "finished" and sim.message == ""
    assert [(d.code, d.item, d.warning) for d in sim.diagnostics] == [("cell-symmetry", 7, True)]
    assert sim.warnings == [sim.diagnostics[0].text]


def test_a_clean_run_has_no_diagnostics_and_exits_0():
    sim = korva.run(str(EXAMPLES / "si222ag2_noscan.inp"))
    assert sim.diagnostics == [] and sim.exit_code == 0

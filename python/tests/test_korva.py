"""The Python module against the command line: same numbers, same messages, no files."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import threading

import numpy as np
import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
CLI = os.environ["KORVA_CLI"]
DECKS = sorted(p.name for p in EXAMPLES.glob("*.inp"))


@pytest.fixture
def workdir(tmp_path):
    """A copy of the examples folder (decks and measured scans)."""
    for p in EXAMPLES.iterdir():
        if p.is_file():
            shutil.copy(p, tmp_path / p.name)
    return tmp_path


def cal_values(path):
    """The .cal file's intensities as printed (F20.4 after F10.3 psi)."""
    return [line[10:30] for line in path.read_text().splitlines()]


def report_events(report):
    """Event lines of every pass's event list, as printed."""
    lines = report.splitlines()
    rows = []
    for i, line in enumerate(lines):
        if re.match(r"^\s+H\s+K\s+L\s+F\s+phi\s+THETA", line):
            j = i + 2
            while j < len(lines) and lines[j].strip():
                rows.append(lines[j])
                j += 1
    return rows


def printed(e):
    """The fields of an event the report prints, from the event record."""
    return (tuple(int(v) for v in e["secondary"]), f"{e['F_secondary']:.2f}", f"{e['gain']:.2f}",
            f"{e['loss']:.2f}", f"{e['width']:.3f}", f"{e['psi']:.3f}")


def parsed(line):
    f = line.split()
    return (tuple(int(v) for v in f[0:3]), f[3], f[12], f[13], f[17], f[19])


@pytest.mark.parametrize("deck", DECKS)
def test_python_equals_command_line(workdir, deck):
    cli = subprocess.run([CLI, "--no-convert", "--threads", "1", str(workdir / deck)],
                         capture_output=True, text=True)
    sim = korva.run(str(workdir / deck), threads=1)
    assert cli.returncode == sim.exit_code
    report = (workdir / deck).with_suffix(".out").read_text()
    # The same report but for the date and the elapsed times.
    masked = lambda t: [l for l in t.splitlines()[5:] if "CPU-time" not in l]
    assert masked(sim.report) == masked(report)
    cal = re.search(r"Calculated-scan file: (\S+)", cli.stdout).group(1)
    if cal != "undefined":
        assert sim.calculated_text == (workdir / cal).read_text()
        printed_values = np.array([float(v) for v in cal_values(workdir / cal)])
        assert np.allclose(printed_values, sim.calculated, rtol=1e-6, atol=1e-4)
    rows = report_events(report)
    shown = sim.events[sim.events["in_scan"]]
    assert len(rows) == len(shown)
    assert [parsed(r) for r in rows] == [printed(e) for e in shown]


def test_nothing_is_written_unless_asked(workdir):
    before = sorted(os.listdir(workdir))
    sim = korva.run(str(workdir / "si222ag2_obs.inp"))
    assert sim.status == "finished" and sim.has_measured
    assert sorted(os.listdir(workdir)) == before
    assert sim.psi.shape == sim.calculated.shape == sim.measured.shape
    assert np.isnan(sim.measured).any() or np.isfinite(sim.measured).all()
    assert sim.events.dtype.names[:3] == ("wavelength_pass", "wavelength", "secondary")
    files = korva.run(str(workdir / "si222ag2_obs.inp"), write_files=True)
    assert pathlib.Path(files.page_file).exists() and pathlib.Path(files.calculated_file).exists()


def test_two_threads_give_the_numbers_of_one_at_a_time():
    model = korva.Model.from_deck(str(EXAMPLES / "yig_noscan.inp"))
    alone = [model.simulate(threads=1, psi=p) for p in ((-66, -40), (-40, 16))]
    together = [None, None]

    def run(i, p):
        together[i] = model.simulate(threads=1, psi=p)

    threads = [threading.Thread(target=run, args=(i, p)) for i, p in enumerate(((-66, -40), (-40, 16)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert np.array_equal(a.calculated, b.calculated)
        assert np.array_equal(a.events, b.events)


def test_options_rewrite_the_deck():
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp"))
    sim = model.simulate(psi=(176.5, 177.0), steps_per_degree=200)
    assert sim.psi[0] == pytest.approx(176.5) and sim.psi[-1] == pytest.approx(177.0)
    assert len(sim.psi) == 101
    longer = model.simulate(psi=(176.5, 177.0), steps_per_degree=200, energy_kev=20.0)
    assert longer.events["wavelength"][0] == pytest.approx(korva.kev_to_angstrom(20.0), rel=1e-6)
    assert not np.array_equal(sim.events["psi"], longer.events["psi"])


def test_progress_can_stop_a_run():
    seen = []

    def progress(p):
        seen.append(p)
        return len(seen) < 3

    sim = korva.Model.from_deck(str(EXAMPLES / "yig_noscan.inp")).simulate(progress=progress)
    assert sim.status == "stopped" and sim.exit_code == 1
    assert "stopped" in sim.message
    assert set(seen[0]) == {"pass", "passes", "events", "search", "scan"}


def test_an_exception_in_the_progress_callback_comes_back():
    def progress(p):
        raise KeyError("from the callback")

    with pytest.raises(KeyError):
        korva.Model.from_deck(str(EXAMPLES / "yig_noscan.inp")).simulate(progress=progress)


def test_from_cif_is_the_deck_of_from_cif(tmp_path):
    cif = SOURCE / "examples" / "cif" / "si.cif"
    subprocess.run([CLI, "from-cif", str(cif), "--hkl", "2", "2", "2", "--radiation", "Ag", "-o",
                    str(tmp_path / "si.inp")], check=True, capture_output=True)
    model = korva.Model.from_cif(str(cif), hkl=(2, 2, 2), radiation="Ag")
    assert model.text.replace("si.ps", "x") == (tmp_path / "si.inp").read_text().replace("si.ps", "x")
    assert list(model.primary) == [2, 2, 2]


@pytest.mark.parametrize("text, exception, message", [
    ("", korva.DeckError, "first line"),
    ("title\npage.ps\n0 5.43 5.43 90 90 90\n", korva.DeckError, "third line"),
    ("title\npage.ps\n5.43 5.43 5.43 90 90 90\nXx\n", korva.DeckError, "fourth line"),
])
def test_bad_decks_raise_with_the_program_message(text, exception, message):
    with pytest.raises(exception, match=message):
        korva.Model.from_text(text)


def test_bad_files_and_values_raise(tmp_path):
    with pytest.raises(korva.DeckError, match="No such file"):
        korva.run(str(tmp_path / "missing.inp"))
    (tmp_path / "broken.cif").write_text("data_x\n_cell_length_a 5\n")
    with pytest.raises(korva.CifError, match="broken.cif"):
        korva.Model.from_cif(str(tmp_path / "broken.cif"), hkl=(1, 1, 1))
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp"))
    for kwargs in ({"psi": (10, 5)}, {"steps_per_degree": 0}, {"wavelength": -1.0},
                   {"wavelength": float("nan")}, {"wavelength": 1.0, "energy_kev": 10.0}, {"threads": -1}):
        with pytest.raises(ValueError):
            model.simulate(**kwargs)
    tube = korva.Model.from_deck(str(EXAMPLES / "yig_noscan.inp"))
    with pytest.raises(korva.ValueError, match="synchrotron"):
        tube.simulate(energy_kev=10.0)


def test_help_explains_itself():
    assert "Renninger" in korva.__doc__
    for name in ("run", "Model", "Simulation", "DeckError", "CifError"):
        assert getattr(korva, name).__doc__
    assert korva.Simulation.events.__doc__ and korva.Model.simulate.__doc__


def test_the_example_script_draws_its_picture(tmp_path):
    out = tmp_path / "si222.png"
    subprocess.run([sys.executable, str(SOURCE / "examples" / "python" / "si222_scans.py"), str(out)], check=True,
                   capture_output=True)
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_energy_map_gives_numpy_arrays_and_free_intervals():
    model = korva.Model.from_deck(str(EXAMPLES / "si222_map.inp"))
    m = model.energy_map(energy=(7.0, 9.0, 0.5), threshold=30.0)
    assert len(m["energy_kev"]) == 5
    pts = m["points"]
    assert len(pts["psi"]) == len(pts["gain"]) == len(pts["curve"]) > 0
    assert np.all(np.isfinite(pts["psi"])) and np.all(pts["gain"] >= 0) and np.all(pts["loss"] >= 0)
    for a, b in m["free"]:
        assert a < b
    with pytest.raises(ValueError):
        model.energy_map(energy=(9.0, 7.0, 0.5))

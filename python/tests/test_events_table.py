"""The listed events as one table: numpy fields, the CSV of Python and of the command line."""
import csv
import io
import keyword
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"
CLI = os.environ["KORVA_CLI"]


@pytest.fixture(scope="module")
def sim():
    return korva.run(str(EXAMPLES / "si222ag2_obs.inp"), threads=2)


def csv_names(dtype):
    names = []
    for name in dtype.names:
        shape = dtype.fields[name][0].shape
        names += [f"{name}_{i}" for i in "hkl"] if shape == (3,) else [name]
    return names


def test_fields_are_python_names_documented_with_float64_values(sim):
    events = sim.events
    assert len(events) > 0
    for name in events.dtype.names:
        assert name.isidentifier() and not keyword.iskeyword(name), name
        assert f"\n- ``{name}``" in korva.Simulation.events.__doc__, name
    for name in ("wavelength", "psi", "gain", "loss", "width", "theta_secondary", "phase_coupling"):
        assert events.dtype[name] == np.float64, name
    assert events.dtype["secondary"].shape == (3,)
    assert events.dtype["in_scan"] == np.bool_


def test_csv_holds_the_events_array(sim, tmp_path):
    text = sim.events_csv()
    rows = list(csv.reader(io.StringIO(text)))
    assert rows[0] == csv_names(sim.events.dtype)
    assert len(rows) == len(sim.events) + 1
    for row, event in zip(rows[1:], sim.events):
        values = dict(zip(rows[0], row))
        # Single-precision values read back as the same float32, the others as the same double.
        for name in ("psi", "gain", "wavelength", "width", "theta_secondary"):
            value, shown = event[name], values[name]
            single = np.float32(value) == value
            assert (np.float32(shown) == np.float32(value)) if single else (float(shown) == value), name
        assert [int(values[f"coupling_{i}"]) for i in "hkl"] == list(event["coupling"])
        assert values["in_scan"] == ("1" if event["in_scan"] else "0")
    path = tmp_path / "events.csv"
    assert sim.to_csv(str(path)) is None
    assert path.read_text() == text


def test_csv_never_replaces_the_measured_scan(tmp_path):
    for name in ("si222ag2_obs.inp", "si222ag2.obs"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    sim = korva.run(str(tmp_path / "si222ag2_obs.inp"), threads=2)
    measured = pathlib.Path(sim.measured_file)
    before = measured.read_bytes()
    with pytest.raises(korva.Error, match="cannot write the events' CSV"):
        sim.to_csv(str(measured))
    assert measured.read_bytes() == before


def test_command_line_writes_the_same_csv(sim, tmp_path):
    for name in ("si222ag2_obs.inp", "si222ag2.obs"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    out = subprocess.run([CLI, "si222ag2_obs.inp", "--threads", "2", "--quiet", "--no-convert",
                          "--events-csv", "events.csv"], cwd=tmp_path, capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert "events written: events.csv" in out.stdout
    assert (tmp_path / "events.csv").read_text() == sim.events_csv()
    refused = subprocess.run([CLI, "si222ag2_obs.inp", "--threads", "2", "--quiet", "--no-convert",
                              "--events-csv", "si222ag2_obs.inp"], cwd=tmp_path, capture_output=True, text=True)
    assert refused.returncode == 1 and "cannot write the events' CSV" in refused.stderr

"""Polarisation channels from Python: the events' channel fields, the forms of polarisation=,
analyser= and channel=, a map of one channel, and the command line's options."""
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"
CLI = os.environ["KORVA_CLI"]
CHANNELS = ("gain_sigma_sigma", "gain_sigma_pi", "gain_pi_sigma", "gain_pi_pi")


@pytest.fixture(scope="module")
def model():
    return korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp"))


def test_events_carry_their_channels_and_the_decks_sum(model):
    events = model.simulate().events
    assert len(events) > 0
    for name in CHANNELS + ("channel_sum",):
        assert name in events.dtype.names
    # The deck's beam is polarised normal to the scattering plane: sigma -> sigma' + sigma -> pi'.
    np.testing.assert_allclose(events["channel_sum"], events["gain_sigma_sigma"] + events["gain_sigma_pi"],
                               atol=1e-12)
    np.testing.assert_allclose(events["channel_sum"], events["polarisation"], atol=2e-5)


def test_forms_of_the_incident_polarisation(model):
    angle = model.simulate(polarisation=45.0).events
    stokes = model.simulate(polarisation=(0.0, 1.0, 0.0)).events
    text = model.simulate(polarisation="45").events
    np.testing.assert_array_equal(angle["polarisation"], stokes["polarisation"])
    np.testing.assert_array_equal(angle["polarisation"], text["polarisation"])
    pi = model.simulate(polarisation="pi").events
    np.testing.assert_allclose(pi["polarisation"], pi["gain_pi_sigma"] + pi["gain_pi_pi"], atol=2e-5)


def test_one_channel_and_an_analyser(model):
    s = model.simulate(channel="sigma-pi")
    assert s.primary["intensity"][0] == 0
    np.testing.assert_allclose(s.events["polarisation"], s.events["gain_sigma_pi"], atol=2e-5)
    assert np.all(s.events["loss"] == 0)
    # An analyser at eta = 0 with a Bragg angle of 45 degrees passes the sigma' channel alone.
    a = model.simulate(analyser=(0.0, 45.0)).events
    np.testing.assert_allclose(a["polarisation"], a["gain_sigma_sigma"], atol=2e-5)


@pytest.mark.parametrize("kwargs, error, says", [
    (dict(polarisation="sideways"), korva.ValueError, "polarisation 'sideways'"),
    (dict(polarisation=(0.9, 0.9, 0.0)), korva.ValueError, "at most 1"),
    (dict(polarisation=(1.0, 0.0)), TypeError, "polarisation"),
    (dict(polarisation=True), TypeError, "polarisation"),
    (dict(analyser=(10.0, 95.0)), korva.ValueError, "analyser"),
    (dict(analyser="0", channel="pi-pi"), korva.ValueError, "exclude each other"),
    (dict(channel=1), TypeError, "channel"),
])
def test_bad_polarisation_arguments_raise(model, kwargs, error, says):
    with pytest.raises(error, match=says):
        model.simulate(**kwargs)


def test_map_of_one_channel():
    m = korva.Model.from_deck(str(EXAMPLES / "si222_map.inp"))
    crossed = m.energy_map(energy=(8.0, 8.1, 0.05), channel="sigma-pi", threads=2)
    assert np.all(np.asarray(crossed["primary_intensity"]) == 0)
    with pytest.raises(korva.ValueError, match="channel 'up'"):
        m.energy_map(energy=(8.0, 8.1, 0.05), channel="up")


def test_command_line_channels_block_and_map_channel(tmp_path):
    shutil.copy(EXAMPLES / "si222ag2_noscan.inp", tmp_path / "si.inp")
    done = subprocess.run([CLI, "--quiet", "--no-convert", "--channels", "--polarisation", "pi", "si.inp"],
                          cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    report = (tmp_path / "si.out").read_text()
    assert "Polarisation set-up: incident Stokes P1 = -1" in report
    assert "sigma-sigma'  sigma-pi'  pi-sigma'  pi-pi'" in report
    bad = subprocess.run([CLI, "--quiet", "--channel", "sideways", "si.inp"], cwd=tmp_path, capture_output=True,
                         text=True)
    assert bad.returncode == 2 and "channel 'sideways'" in bad.stderr
    shutil.copy(EXAMPLES / "si222_map.inp", tmp_path / "map.inp")
    mapped = subprocess.run([CLI, "map", "map.inp", "--energy", "8:8.1:0.05", "--no-convert", "--channel", "pi-pi",
                             "--polarisation", "unpolarised", "--threads", "2"],
                            cwd=tmp_path, capture_output=True, text=True)
    assert mapped.returncode == 0, mapped.stderr
    refused = subprocess.run([CLI, "map", "map.inp", "--energy", "8:8.1:0.05", "--force", "--analyser", "0,d=0.01"],
                             cwd=tmp_path, capture_output=True, text=True)
    assert refused.returncode == 1 and "spacing 0.01 Angstrom cannot be reached" in refused.stderr

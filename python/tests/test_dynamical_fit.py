"""Model.fit_dynamical: the dynamical model fitted to a scan given as arrays and to the deck's file."""
import os
import pathlib

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"


def test_a_noisy_scan_gives_back_its_thickness_and_psi0():
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp")).with_(psi=(178.0, 178.3))
    scan = model.simulate(model="dynamical", thickness=20).dynamical
    shifted = np.interp(scan.psi - 0.01, scan.psi, scan.reflectivity)
    clean = 3e4 * shifted + 20
    noisy = clean + np.sqrt(clean) * np.random.default_rng(7).standard_normal(clean.size)
    fit = model.fit_dynamical(psi=scan.psi, values=noisy, thickness=8)
    assert fit["ok"], fit["message"]
    assert fit["values"]["thickness"] == pytest.approx(20, rel=0.1)
    assert fit["values"]["psi0"] == pytest.approx(0.01, abs=0.001)
    assert fit["free"] == ["thickness", "psi0", "scale", "background"]
    assert fit["fitted"].shape == fit["psi"].shape
    with pytest.raises(korva.ValueError, match="both psi and values"):
        model.fit_dynamical(psi=scan.psi)


def test_the_decks_measured_scan():
    fit = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp")).fit_dynamical(threads=2)
    assert fit["ok"], fit["message"]
    assert fit["points"] == 301
    assert "Fit of the dynamical model" in fit["report"]
    bad = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp")).fit_dynamical(free=["eta"])
    assert not bad["ok"] and "not one of thickness" in bad["message"]


def test_command_line(tmp_path):
    import shutil
    import subprocess
    cli = os.environ["KORVA_CLI"]
    for name in ("si222ag2_obs.inp", "si222ag2.obs"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    deck = str(tmp_path / "si222ag2_obs.inp")
    done = subprocess.run([cli, "fit", deck, "--model", "dynamical", "--threads", "2"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("Fit of the dynamical model")
    done = subprocess.run([cli, "fit", deck, "--thickness", "3"], capture_output=True, text=True)
    assert done.returncode == 2 and "belongs to the dynamical model" in done.stderr
    done = subprocess.run([cli, "fit", deck, "--model", "dynamical", "--free", "eta"], capture_output=True, text=True)
    assert done.returncode == 2 and "not one of thickness" in done.stderr
    # The deck's model word runs the dynamical model; its page is written beside the CSV.
    text = (tmp_path / "si222ag2_obs.inp").read_text().splitlines()
    text = [line + " model=dynamical thickness=20" if line.startswith("2  2  2 ") else line for line in text]
    (tmp_path / "plate.inp").write_text("\n".join(text) + "\n")
    done = subprocess.run([cli, str(tmp_path / "plate.inp"), "--no-convert"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "Model: dynamical" in done.stdout and "Plate thickness 20 micrometres" in done.stdout
    assert (tmp_path / "plate_dynamical.ps").read_text().startswith("%!PS-Adobe-3.0")

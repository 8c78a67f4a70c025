"""The psi scan in the dynamical model: where its events are, what it conserves, its options,
the command line and the CSV."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
CLI = os.environ["KORVA_CLI"]
SI222 = SOURCE / "examples" / "si222ag2_noscan.inp"


@pytest.fixture(scope="module")
def model():
    return korva.Model.from_deck(str(SI222))


def test_events_where_the_mosaic_model_has_them(model):
    """The strongest mosaic event of the almost forbidden Si 2 2 2 is the dynamical scan's peak."""
    mosaic = model.simulate()
    strongest = mosaic.events["psi"][np.argmax(mosaic.events["gain"])]
    scan = model.simulate(model="dynamical", thickness=20).dynamical
    assert scan.psi[np.argmax(scan.reflectivity)] == pytest.approx(strongest, abs=0.002)
    assert scan.beams[0] == (0, 0, 0) and scan.beams[1] == (2, 2, 2)
    assert scan.powers.shape == (len(scan.psi), len(scan.beams))
    assert np.array_equal(scan.powers[:, 1], scan.reflectivity)
    step, beam, power = scan.sparse_powers
    dense = np.zeros(scan.powers.shape)
    dense[step, beam] = power
    assert np.array_equal(dense, scan.powers)
    assert scan.beam_count.max() >= 3
    assert "Model: dynamical" in scan.report


@pytest.mark.parametrize("thickness", [0.3, 20.0, 3000.0])
def test_energy_conserved_without_absorption(model, thickness):
    scan = model.simulate(model="dynamical", thickness=thickness, absorption=False).dynamical
    assert np.max(np.abs(scan.powers.sum(axis=1) - 1)) < 1e-9
    assert (scan.beam_count >= 3).sum() > 10


def test_rocking_gives_the_integrated_reflectivity(tmp_path):
    deck = SI222.read_text().replace("2  2  2   1.5    0. 176.0   176.1", "4  4  4   0.0    0. 176.0   176.1")
    m = korva.Model.from_text(deck)
    two = m.rocking(range=(-30, 30, 0.05), thickness=50)
    scan = m.simulate(model="dynamical", thickness=50, rocking=(-30, 30, 0.05)).dynamical
    # Away from events each step integrates the two-beam curve (rocked about the refraction shift).
    shifted = m.rocking(range=(-30 + scan.theta_urad, 30 + scan.theta_urad, 0.05), thickness=50)
    same = np.isclose(scan.integrated, shifted.integrated_urad, rtol=1e-9, atol=0)
    assert same.sum() > len(scan.psi) / 2
    assert np.all(scan.beam_count[same] == 2)
    assert np.ptp(scan.integrated) > 0.01 * shifted.integrated_urad  # and the events change it
    assert two.integrated_urad > 0
    path = tmp_path / "scan.csv"
    m.simulate(model="dynamical", thickness=50, rocking=(-30, 30, 1)).dynamical.to_csv(str(path))
    assert path.read_text().splitlines()[0] == "psi_deg,n_beams,reflectivity,integrated_urad,transmitted"
    waves = np.genfromtxt(tmp_path / "scan_beams.csv", delimiter=",", names=True)
    assert waves.dtype.names == ("psi_deg", "h", "k", "l", "power")
    primary = waves[(waves["h"] == 4) & (waves["k"] == 4) & (waves["l"] == 4)]
    steps = np.genfromtxt(path, delimiter=",", names=True)
    assert np.allclose(primary["power"], steps["reflectivity"], rtol=1e-8)


def test_unpolarised_is_the_mean_of_sigma_and_pi(model):
    runs = {p: model.simulate(model="dynamical", thickness=20, polarisation=p).dynamical
            for p in ("sigma", "pi", "unpolarised")}
    assert runs["sigma"].beams == runs["unpolarised"].beams
    assert np.allclose(runs["unpolarised"].powers, (runs["sigma"].powers + runs["pi"].powers) / 2, rtol=1e-12, atol=0)
    assert not np.allclose(runs["sigma"].reflectivity, runs["pi"].reflectivity)


def test_options_refused(model):
    with pytest.raises(korva.ValueError, match="sigma, pi or unpolarised"):
        model.simulate(model="dynamical", polarisation="circular")
    with pytest.raises(korva.ValueError, match="mosaic or dynamical"):
        model.simulate(model="kinematic")
    with pytest.raises(korva.ValueError, match="largest number of beams"):
        model.simulate(model="dynamical", max_beams=1)
    with pytest.raises(korva.ValueError, match="excitation window"):
        model.simulate(model="dynamical", window=-1)
    with pytest.raises(korva.ValueError, match="Laue-case plate needs a thickness"):
        model.simulate(model="dynamical", surface=(1, -1, 0))
    with pytest.raises(TypeError, match="unexpected keyword argument 'thicknes'"):
        model.simulate(model="dynamical", thicknes=3)
    with pytest.raises(TypeError, match="takes no argument 'measured'"):
        model.simulate(model="dynamical", measured="x.dat")


def test_command_line(tmp_path):
    deck = tmp_path / "si222.inp"
    deck.write_text(SI222.read_text())
    done = subprocess.run([CLI, str(deck), "--model", "dynamical", "--thickness", "20", "--max-beams", "4"],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    report = (tmp_path / "si222.out").read_text()
    assert "Model: dynamical" in report and "at most 4 beams" in report
    rows = (tmp_path / "si222_dynamical.csv").read_text().splitlines()
    assert rows[0] == "psi_deg,n_beams,reflectivity,transmitted"
    assert len(rows) == 1 + 3001
    assert max(int(r.split(",")[1]) for r in rows[1:]) == 4
    waves = (tmp_path / "si222_dynamical_beams.csv").read_text().splitlines()
    assert waves[0] == "psi_deg,h,k,l,power"
    assert len(waves) - 1 == sum(int(r.split(",")[1]) for r in rows[1:])
    bad = subprocess.run([CLI, str(deck), "--model", "dynamical", "--rocking", "5:1:1"], capture_output=True, text=True)
    assert bad.returncode == 1 and "ends before it starts" in bad.stderr
    bad = subprocess.run([CLI, str(deck), "--model", "perfect"], capture_output=True, text=True)
    assert bad.returncode == 2
    # The dynamical model's options are not silently dropped by the mosaic model.
    bad = subprocess.run([CLI, str(deck), "--thickness", "5"], capture_output=True, text=True)
    assert bad.returncode == 2 and "--thickness belongs to the dynamical model" in bad.stderr

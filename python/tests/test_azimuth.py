"""The azimuth reference, psi sense and offset in Python and on the command line."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"
CLI = os.environ["KORVA_CLI"]


@pytest.fixture(scope="module")
def si222():
    """Si 2 2 2 without a measured scan; today's rule takes r = -1 1 0 for it."""
    return korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp"))


def pass_one(sim, sense=1, offset=0.0):
    """(h, k, l, psi) of the first pass's events, psi mapped and folded into -180 .. 180, sorted."""
    rows = []
    for e in sim.events[sim.events["wavelength_pass"] == 1]:
        psi = np.remainder(sense * float(e["psi"]) + offset + 180.0, 360.0) - 180.0
        rows.append((tuple(int(i) for i in e["secondary"]), psi))
    return sorted(rows)


def assert_same_events(a, b):
    assert len(a) == len(b) and len(a) > 20
    for (ha, pa), (hb, pb) in zip(a, b):
        assert ha == hb
        assert abs((pa - pb + 180.0) % 360.0 - 180.0) < 0.0011, (ha, pa, pb)


def test_reference_sense_and_offset_relabel_todays_events(si222):
    today = si222.simulate(psi=(-180, 180), steps_per_degree=20)
    assert today.reference is None and today.psi_sense == 1 and today.psi_offset == 0
    same = si222.simulate(psi=(-180, 180), steps_per_degree=20, reference=(1, -1, 0))
    assert same.reference == (1.0, -1.0, 0.0)
    assert_same_events(pass_one(today), pass_one(same))
    mirrored = si222.simulate(psi=(-180, 180), steps_per_degree=20, reference=(1, -1, 0), psi_sense=-1,
                              psi_offset=-25.5)
    assert (mirrored.psi_sense, mirrored.psi_offset) == (-1, -25.5)
    assert_same_events(pass_one(today, -1, -25.5), pass_one(mirrored))
    assert "Azimuth frame of psi" in mirrored.report and "Azimuth frame" not in today.report


def test_with_azimuth_keeps_what_is_not_given_and_refuses_what_cannot_be(si222):
    m = si222.with_azimuth(reference=(0, 0, 1), psi_offset=10)
    assert (m.reference, m.psi_sense, m.psi_offset) == ((0.0, 0.0, 1.0), 1, 10.0)
    m2 = m.with_azimuth(psi_sense=-1)
    assert (m2.reference, m2.psi_sense, m2.psi_offset) == ((0.0, 0.0, 1.0), -1, 10.0)
    assert "reference=0/0/1 psi-sense=-1 psi-offset=10" in m2.text
    assert m2.without_azimuth().reference is None
    for kwargs, words in [(dict(reference=(4, 4, 4)), "parallel"), (dict(reference=(0, 0, 0)), "zero"),
                          (dict(psi_sense=0), "sense"), (dict(psi_offset=float("nan")), "offset"),
                          (dict(psi_offset=361), "offset")]:
        with pytest.raises(korva.ValueError, match=words):
            si222.with_azimuth(**kwargs)
        with pytest.raises(korva.ValueError, match=words):
            si222.simulate(**kwargs)


def test_energy_map_takes_the_frame():
    m = korva.Model.from_deck(str(EXAMPLES / "si222_map.inp"))
    plain = m.energy_map(energy=(7.0, 7.1, 0.05))
    shifted = m.energy_map(energy=(7.0, 7.1, 0.05), psi_offset=3.0)
    assert plain.reference is None and shifted.psi_offset == 3.0
    a = np.sort(np.asarray(plain.points["psi"], dtype=float))
    window = plain.psi_window
    b = np.asarray(shifted.points["psi"], dtype=float) - 3.0
    # The same curves, moved by the offset (the window stays where it is, so compare the inside).
    inside = lambda p: p[(p > window[0] + 4) & (p < window[1] - 4)]
    assert len(inside(a)) > 0
    np.testing.assert_allclose(inside(a), np.sort(inside(b)), atol=1e-3)


def run_cli(*args, cwd):
    return subprocess.run([CLI, *args], cwd=cwd, capture_output=True, text=True, timeout=120)


def test_command_line_options(tmp_path):
    deck = tmp_path / "si.inp"
    deck.write_text((EXAMPLES / "si222ag2_noscan.inp").read_text())
    ok = run_cli(str(deck), "out.txt", "--no-convert", "--quiet", "--reference", "1", "1", "-2",
                 "--psi-sense", "-1", "--psi-offset", "5", cwd=tmp_path)
    assert ok.returncode == 0, ok.stderr
    report = (tmp_path / "out.txt").read_text()
    assert "   reference n : 1 1 -2" in report and "   psi sense   : -1" in report
    assert "   psi offset  : 5.000 degrees" in report
    bad = run_cli(str(deck), "bad.txt", "--reference", "2", "2", "2", cwd=tmp_path)
    assert bad.returncode == 2
    assert "the azimuth reference 2 2 2 is parallel to the primary reflection 2 2 2" in bad.stderr
    sense = run_cli(str(deck), "--psi-sense", "2", cwd=tmp_path)
    assert sense.returncode == 2 and "--psi-sense" in sense.stderr
    for command in (["map", "--help"], ["fit", "--help"], ["--help"]):
        text = run_cli(*command, cwd=tmp_path).stdout
        assert "--reference" in text and "--psi-sense" in text and "--psi-offset" in text


def test_fit_states_the_frame(tmp_path):
    for name in ("si222ag2_obs.inp", "si222ag2.obs"):
        (tmp_path / name).write_text((EXAMPLES / name).read_text())
    m = korva.Model.from_deck(str(tmp_path / "si222ag2_obs.inp"))
    r = m.fit(free=["psi0", "scale", "background"], reference=(1, -1, 0), psi_offset=0.02)
    assert r.reference == (1.0, -1.0, 0.0) and r.psi_sense == 1 and r.psi_offset == 0.02
    plain = m.fit(free=["psi0", "scale", "background"])
    assert plain.reference is None

"""Model.energy_scan and korva.glitches: their arrays, a run at one energy, refused values."""
import math
import os
import pathlib

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"


@pytest.fixture(scope="module")
def model():
    return korva.Model.from_deck(str(EXAMPLES / "si222_map.inp"))


@pytest.mark.parametrize("nnn", ["0", "3"])
def test_energy_scan_arrays_and_a_single_run(nnn):
    # With and without the interference term.
    text = (EXAMPLES / "si222_map.inp").read_text().splitlines()
    text[5] = f"-180. 180. 20. {nnn}  1. 0."
    model = korva.Model.from_text("\n".join(text) + "\n", str(EXAMPLES))
    s = model.energy_scan(psi=10.0, energy=(7.956, 8.012, 0.014))
    assert isinstance(s, korva.EnergyScan)
    assert s.energy_kev.shape == s.intensity.shape == (5,)
    assert s.intensity.max() > 1.1 * s.primary_intensity.max()  # an event at psi near 8.01 keV
    assert not s.intensity.flags.writeable
    assert set(s.crossings) >= {"energy_kev", "h", "k", "l", "strength"}
    # The value at the first energy is the .cal value of a run of the deck there (its
    # wavelength is the deck's, with f', f'' from xraylib as the scan takes them).
    for i, kev in enumerate(s.energy_kev):
        text[3] = f"1 {korva.kev_to_angstrom(float(kev)):.9f}  5.43 1 1 1 58.19 xraylib"
        sim = korva.Model.from_text("\n".join(text) + "\n", str(EXAMPLES)).simulate()
        at = np.argmin(np.abs(sim.psi - 10.0))
        assert sim.psi[at] == pytest.approx(10.0, abs=1e-4)
        assert s.intensity[i] == pytest.approx(sim.calculated[at], rel=2e-4, abs=1e-3)


@pytest.mark.parametrize("kwargs, names", [
    (dict(psi=math.nan, energy=(7.0, 7.2, 0.05)), "psi"),
    (dict(psi=0.0, energy=(7.0, 6.0, 0.05)), "energy"),
    (dict(psi=0.0, energy=(7.0, 7.2, 0.05), threshold=-1.0), "threshold"),
])
def test_energy_scan_refuses(model, kwargs, names):
    with pytest.raises(ValueError, match=names):
        model.energy_scan(**kwargs)


def test_glitches_worked_list_and_arrays():
    g = korva.glitches(crystal="Si", hkl=(1, 1, 1), reference=(1, 0, -1), azimuth=0.0,
                       energy=(5.3, 10.2, 0.001), lattice=5.43096)
    assert isinstance(g, korva.Glitches)
    assert g.hkl.shape == (len(g.energy_kev), 3)
    assert set(np.unique(g.crystal)) == {1}
    distinct = np.unique(np.round(g.energy_kev * 1e4))
    assert len(distinct) == 19
    assert g.energy_kev[0] * 1000 == pytest.approx(5732.60, abs=0.02)
    assert g.relative_i0.shape == g.spectrum_kev.shape
    assert np.all((g.relative_i0 > 0) & (g.relative_i0 <= 1))
    two = korva.glitches(azimuth=(0.0, 30.0), energy=(5.3, 10.2, 0.01), scan_azimuth=(0, 60, 30))
    assert set(np.unique(two.crystal)) == {1, 2}
    assert list(two.scan["azimuth"]) == [0.0, 30.0, 60.0]


@pytest.mark.parametrize("kwargs, names", [
    (dict(crystal="Cu"), "crystal"),
    (dict(hkl=(1, 0, 0)), "hkl"),
    (dict(azimuth=(0.0, 1.0, 2.0)), "azimuth"),
    (dict(energy=(0.5, 10.0, 0.01)), "energy"),
])
def test_glitches_refuse(kwargs, names):
    options = dict(energy=(5.3, 10.2, 0.01))
    options.update(kwargs)
    with pytest.raises(ValueError, match=names):
        korva.glitches(**options)

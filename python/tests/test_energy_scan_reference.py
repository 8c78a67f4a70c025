"""Model.energy_scan with reference=, psi_sense=, psi_offset= against single runs at that psi."""
import os
import pathlib

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"


def deck_at(kev=None):
    text = (EXAMPLES / "si222_map.inp").read_text().splitlines()
    text[5] = "-180. 180. 20. 0  1. 0."
    if kev is not None:
        text[3] = f"1 {korva.kev_to_angstrom(float(kev)):.9f}  5.43 1 1 1 58.19 xraylib"
    return korva.Model.from_text("\n".join(text) + "\n", str(EXAMPLES))


def test_energy_scan_with_a_reference_equals_single_runs_with_it():
    azimuth = dict(reference=(1, 1, -2), psi_sense=-1, psi_offset=5.0)
    s = deck_at().energy_scan(psi=12.0, energy=(7.956, 8.012, 0.014), **azimuth)
    assert s.reference == (1, 1, -2) and s.psi_sense == -1 and s.psi_offset == 5.0
    for i, kev in enumerate(s.energy_kev):
        sim = deck_at(kev).with_azimuth(**azimuth).simulate()
        at = np.argmin(np.abs(sim.psi - 12.0))
        assert sim.psi[at] == pytest.approx(12.0, abs=1e-4)
        assert s.intensity[i] == pytest.approx(sim.calculated[at], rel=2e-4, abs=1e-3)
    plain = deck_at().energy_scan(psi=12.0, energy=(7.956, 8.012, 0.014))
    assert plain.reference is None
    assert np.max(np.abs(plain.intensity - s.intensity) / plain.intensity) > 0.01


def test_energy_scan_refuses_a_reference_along_h():
    with pytest.raises(ValueError, match="reference"):
        deck_at().energy_scan(psi=0.0, energy=(7.956, 8.012, 0.014), reference=(2, 2, 2))

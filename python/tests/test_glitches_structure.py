"""korva.glitches with a crystal structure: a CIF path, a pathlib path or a korva.Crystal."""
import os
import pathlib

import numpy as np
import pytest

import korva

DATA = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "tests" / "api" / "data"


def test_cif_path_and_crystal_give_the_same_glitches():
    args = dict(hkl=(1, 0, 4), reference=(1, 1, 0), azimuth=17.0, energy=(6.0, 10.0, 0.01))
    by_path = korva.glitches(crystal=str(DATA / "hematite.cif"), **args)
    by_pathlib = korva.glitches(crystal=DATA / "hematite.cif", **args)
    by_crystal = korva.glitches(crystal=korva.Crystal.from_cif(str(DATA / "hematite.cif")), **args)
    assert by_path.crystal_kind == "hematite"
    assert len(by_path.energy_kev) > 10
    for other in (by_pathlib, by_crystal):
        np.testing.assert_array_equal(other.energy_kev, by_path.energy_kev)
        np.testing.assert_array_equal(other.hkl, by_path.hkl)
    assert by_path.relative_i0.min() < 1


def test_structure_refusals():
    with pytest.raises(ValueError, match="lattice"):
        korva.glitches(crystal=str(DATA / "hematite.cif"), hkl=(1, 0, 4), reference=(1, 1, 0),
                       energy=(6.0, 10.0, 0.01), lattice=5.0)
    with pytest.raises(korva.Error, match="0 0 3"):
        korva.glitches(crystal=str(DATA / "hematite.cif"), hkl=(0, 0, 3), reference=(1, 0, 0),
                       energy=(6.0, 10.0, 0.01))

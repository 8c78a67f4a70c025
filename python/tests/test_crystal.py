"""korva.Crystal: crystals from values and CIFs, structure factors against xraylib and cctbx,
models made from a crystal, and Model.with_."""
import math
import os
import pathlib

import numpy as np
import pytest

import korva

CIFS = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples" / "cif"
SILICON = dict(cell=(5.4309, 5.4309, 5.4309, 90, 90, 90), space_group="F d -3 m", atoms=[("Si", (0, 0, 0))])
GAAS = dict(cell=(5.6533, 5.6533, 5.6533, 90, 90, 90), space_group="F -4 3 m",
            atoms=[("Ga", (0, 0, 0)), ("As", (0.25, 0.25, 0.25))])
REFLECTIONS = [(1, 1, 1), (2, 0, 0), (2, 2, 0), (3, 1, 1), (2, 2, 2), (4, 0, 0), (1, 3, 5), (-3, 1, 1)]


def test_silicon_against_xraylib_with_dispersion():
    xraylib = pytest.importorskip("xraylib")
    si = korva.Crystal(**SILICON)
    reference = xraylib.Crystal_GetCrystal("Si")
    for hkl in [(1, 1, 1), (2, 2, 0), (3, 1, 1), (0, 0, 4), (3, 3, 3), (4, 2, 2)]:
        for kev in (8.048, 17.479):
            ours = si.structure_factor(hkl, energy_kev=kev)
            theirs = xraylib.Crystal_F_H_StructureFactor(reference, kev, *hkl, 1.0, 1.0)
            # The two form-factor fits differ by a few 1e-4 of f0.
            assert abs(ours - theirs) < 2e-3 * abs(theirs), (hkl, kev, ours, theirs)


def test_gaas_against_cctbx_with_the_same_form_factors():
    cctbx = pytest.importorskip("cctbx")
    from cctbx import crystal, miller, xray
    from cctbx.array_family import flex

    symmetry = crystal.symmetry(unit_cell=GAAS["cell"], space_group_symbol=GAAS["space_group"])
    sites = flex.xray_scatterer([xray.scatterer("Ga1", site=(0, 0, 0), u=0.005, scattering_type="Ga"),
                                 xray.scatterer("As1", site=(0.25, 0.25, 0.25), u=0.005, scattering_type="As")])
    structure = xray.structure(crystal_symmetry=symmetry, scatterers=sites)
    structure.scattering_type_registry(table="it1992")
    indices = miller.set(symmetry, flex.miller_index(REFLECTIONS), anomalous_flag=True)
    expected = indices.structure_factors_from_scatterers(structure, algorithm="direct").f_calc().data()
    gaas = korva.Crystal(cell=GAAS["cell"], space_group=GAAS["space_group"],
                         atoms=[("Ga", (0, 0, 0), 1.0, 0.005), ("As", (0.25, 0.25, 0.25), 1.0, 0.005)])
    for hkl, theirs in zip(REFLECTIONS, expected):
        ours = gaas.structure_factor(hkl)
        assert abs(ours - theirs) < 1e-5 * abs(theirs) + 1e-9, (hkl, ours, theirs)


def test_friedel_pair_differs_only_with_dispersion():
    gaas = korva.Crystal(**GAAS)
    plain = gaas.structure_factor((1, 1, 1)), gaas.structure_factor((-1, -1, -1))
    assert plain[0] == pytest.approx(plain[1].conjugate(), rel=1e-12)
    near_edge = gaas.structure_factor((1, 1, 1), energy_kev=10.4), gaas.structure_factor((-1, -1, -1), energy_kev=10.4)
    assert abs(abs(near_edge[0]) - abs(near_edge[1])) > 0.5


def test_given_dispersion_and_details():
    si = korva.Crystal(**SILICON)
    d = si.structure_factor((1, 1, 1), dispersion={"Si": (0.25, 0.33)}, details=True)
    assert list(d["dispersion"].values()) == [(0.25, 0.33)]  # keyed by the table's symbol
    assert d["d_spacing"] == pytest.approx(5.4309 / math.sqrt(3), rel=1e-12)
    assert d["stol"] == pytest.approx(1 / (2 * d["d_spacing"]), rel=1e-12)
    none = si.structure_factor((1, 1, 1), dispersion="none")
    assert none == si.structure_factor((1, 1, 1))


def test_a_crystal_read_from_a_cif_equals_the_same_crystal_given_by_hand():
    from_cif = korva.Crystal.from_cif(str(CIFS / "si.cif"))
    cell = from_cif.cell
    atoms = [(a["element"], tuple(a["xyz"]), a["occupancy"], a["u_iso"]) for a in from_cif.atoms]
    by_hand = korva.Crystal(cell=cell, space_group=from_cif.space_group, atoms=atoms)
    for hkl in REFLECTIONS:
        assert by_hand.structure_factor(hkl, energy_kev=9.0) == pytest.approx(from_cif.structure_factor(hkl, energy_kev=9.0))
    assert "Crystal" in repr(from_cif)


@pytest.mark.parametrize("changes, words", [
    (dict(cell=(0.0, 5, 5, 90, 90, 90)), "cell's a"),
    (dict(cell=(5, 5, 5, 90, 90, 200)), "gamma"),
    (dict(cell=(5, 5, 5, 10, 10, 170)), "volume"),
    (dict(cell=(math.nan, 5, 5, 90, 90, 90)), "finite"),
    (dict(space_group="Q 42 x"), "space group"),
    (dict(atoms=[]), "at least one"),
    (dict(atoms=[("Xx", (0, 0, 0))]), "names no element"),
    (dict(atoms=[("Si", (math.inf, 0, 0))]), "finite"),
    (dict(atoms=[("Si", (0, 0, 0), 1.5)]), "occupancy"),
    (dict(atoms=[("Si", (0, 0, 0), 1.0, -0.1)]), "U must"),
    (dict(atoms=[("Si",)]), "atom site is"),
])
def test_impossible_crystals_say_what_was_expected(changes, words):
    values = dict(SILICON)
    values.update(changes)
    with pytest.raises(korva.ValueError, match=words):
        korva.Crystal(**values)


@pytest.mark.parametrize("kwargs, words", [
    (dict(hkl=(2 ** 21, 0, 0)), "indices"),
    (dict(hkl=(1, 1, 1), energy_kev=-1.0), "energy"),
    (dict(hkl=(1, 1, 1), dispersion="xraylib"), "need the energy"),
    (dict(hkl=(1, 1, 1), dispersion="deck"), "no deck"),
    (dict(hkl=(1, 1, 1), dispersion={"Fe": (1.0, 2.0)}), "has no Fe"),
    (dict(hkl=(1, 1, 1), dispersion="magic"), "dispersion"),
])
def test_impossible_structure_factor_requests(kwargs, words):
    si = korva.Crystal(**SILICON)
    hkl = kwargs.pop("hkl")
    with pytest.raises(korva.ValueError, match=words):
        si.structure_factor(hkl, **kwargs)


def test_model_from_crystal_runs_like_the_deck_from_its_cif(tmp_path):
    si = korva.Crystal.from_cif(str(CIFS / "si.cif"))
    model = korva.Model.from_crystal(si, hkl=(2, 2, 2), radiation="Ag", psi=(0, 20), steps_per_degree=20)
    cif_model = korva.Model.from_cif(str(CIFS / "si.cif"), hkl=(2, 2, 2), radiation="Ag", psi=(0, 20),
                                     steps_per_degree=20)
    assert model.text.splitlines()[2:] == cif_model.text.splitlines()[2:]
    a, b = model.simulate(threads=1), cif_model.simulate(threads=1)
    assert np.array_equal(a.calculated, b.calculated)
    deck = model.structure_factor((1, 1, 1), dispersion="deck")
    assert abs(deck) == pytest.approx(abs(si.structure_factor((1, 1, 1), dispersion={"Si": (0.0522, 0.0431)})),
                                      rel=1e-5)


def test_model_with_changes_every_item_it_names():
    model = korva.Model.from_crystal(korva.Crystal(**SILICON), hkl=(2, 2, 2), radiation="Ag")
    changed = model.with_(psi=(10, 20), steps_per_degree=30, mosaic=0.02, diverp=0.1, incident=2e9,
                          relative_threshold=0.2, interference=True)
    assert list(changed.psi_range) == [10, 20] and changed.steps_per_degree == 30
    assert changed.incident == pytest.approx(2e9, rel=1e-6)
    item6 = changed.text.splitlines()[5].split()
    assert item6[3] == "1" and float(item6[4]) == pytest.approx(0.2) and item6[-1] == "relative"
    assert list(model.psi_range) == [-180, 180], "the model itself stays as it was"
    with pytest.raises(korva.ValueError, match="no keyword 'mosiac'"):
        model.with_(mosiac=0.1)
    with pytest.raises(korva.ValueError, match="not both"):
        model.with_(threshold=1.0, relative_threshold=0.1)
    with pytest.raises(korva.ValueError, match="steps per degree"):
        model.with_(steps_per_degree=-1)


def test_a_pickled_crystal_is_the_same_crystal():
    import pickle

    corundum = korva.Crystal.from_cif(str(CIFS / "corundum.cif"))
    again = pickle.loads(pickle.dumps(corundum))
    assert again.cell == corundum.cell and again.atoms == corundum.atoms
    for hkl in [(1, 0, 4), (1, 1, 3), (0, 0, 6)]:
        assert again.structure_factor(hkl, energy_kev=8.0) == corundum.structure_factor(hkl, energy_kev=8.0)
    assert korva.Model.from_crystal(again, hkl=(1, 0, 4)).text == korva.Model.from_crystal(corundum, hkl=(1, 0, 4)).text


def test_model_with_sets_the_azimuth_frame_and_from_crystal_takes_it():
    si = korva.Crystal(**SILICON)
    model = korva.Model.from_crystal(si, hkl=(2, 2, 2), radiation="Ag", psi=(0, 30), reference=(1, 1, -2),
                                     psi_sense=-1)
    assert list(model.reference) == [1, 1, -2] and model.psi_sense == -1
    again = model.with_(psi_offset=5.0)
    assert list(again.reference) == [1, 1, -2] and again.psi_offset == 5.0
    with pytest.raises(korva.ValueError):
        model.with_(reference=(2, 2, 2))

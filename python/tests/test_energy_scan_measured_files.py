"""Model.energy_scan(measured=...) with a NeXus energy scan and two columns of the same points."""
import os
import pathlib

import numpy as np
import pytest

import korva

h5py = pytest.importorskip("h5py")

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"
ENERGY = (7.98, 8.04, 0.0005)
SCALE, BACKGROUND, OFFSET = 2.5, 0.4, 0.0012  # OFFSET in keV


@pytest.fixture(scope="module")
def model():
    text = (EXAMPLES / "si222_map.inp").read_text().splitlines()
    text[5] = "-180. 180. 20. 0  1. 0."
    return korva.Model.from_text("\n".join(text) + "\n", str(EXAMPLES))


def points(model):
    s = model.energy_scan(psi=10.0, energy=ENERGY)
    kev = np.round(np.arange(7.99, 8.03 + 1e-9, 0.0005), 6)
    rng = np.random.default_rng(3)
    value = SCALE * np.interp(kev - OFFSET, s.energy_kev, s.intensity) + BACKGROUND
    value += rng.normal(0, 0.02, kev.size)
    monitor = 1e5 * (1 - 0.001 * np.arange(kev.size))
    return kev, value, monitor


def write_nexus(path, kev, value, monitor):
    with h5py.File(path, "w") as f:
        f.attrs["default"] = "entry"
        entry = f.create_group("entry")
        entry.attrs["NX_class"] = "NXentry"
        entry.attrs["default"] = "data"
        data = entry.create_group("data")
        data.attrs["NX_class"] = "NXdata"
        data.attrs["signal"] = "counts"
        data.attrs["axes"] = "mono_energy"
        data["mono_energy"] = kev * 1000  # eV
        data["counts"] = value * monitor / monitor.mean()
        data["monitor"] = monitor


def test_nexus_energy_scan_fits_as_two_columns_do(model, tmp_path):
    kev, value, monitor = points(model)
    columns = tmp_path / "escan.dat"
    np.savetxt(columns, np.column_stack([kev, value]))
    two = model.energy_scan(psi=10.0, energy=ENERGY, measured=str(columns), fit_offset=True).measured
    assert two["offset_kev"] == pytest.approx(OFFSET, abs=4 * two["offset_sigma_kev"] + 1e-5)
    assert two["scale"] == pytest.approx(SCALE, abs=4 * two["scale_sigma"])
    nexus = tmp_path / "escan.nxs"
    write_nexus(nexus, kev, value, monitor)
    for name in (f"{nexus}#/entry/data,monitor=monitor", f"{nexus}#,axis=mono_energy,monitor=monitor"):
        m = model.energy_scan(psi=10.0, energy=ENERGY, measured=name, fit_offset=True).measured
        assert m["points"] == two["points"]
        assert m["energy_kev"] == pytest.approx(kev, abs=1e-6)
        assert m["scale"] == pytest.approx(two["scale"], rel=1e-3)
        assert m["offset_kev"] == pytest.approx(two["offset_kev"], abs=2e-6)
    # Without the monitor the falling beam is left in: another scale.
    m = model.energy_scan(psi=10.0, energy=ENERGY, measured=str(nexus), fit_offset=True).measured
    assert m["scale"] != pytest.approx(two["scale"], rel=1e-3)


def test_measured_files_refused(model, tmp_path):
    nexus = tmp_path / "psi.nxs"
    with h5py.File(nexus, "w") as f:
        entry = f.create_group("entry")
        entry.attrs["NX_class"] = "NXentry"
        data = entry.create_group("data")
        data.attrs["NX_class"] = "NXdata"
        data.attrs["signal"] = "counts"
        data["psi"] = np.arange(5.0)
        data["counts"] = np.ones(5)
    with pytest.raises(korva.Error, match="mono_energy"):
        model.energy_scan(psi=10.0, energy=ENERGY, measured=str(nexus))
    with pytest.raises(ValueError, match="measured"):
        model.energy_scan(psi=10.0, energy=ENERGY, fit_offset=True)

"""The orientation read from a measured-scan file (SPEC #G lines, NeXus NXsample), cross-checked
against silx's SPEC reader and the values tools/make_oriented_scans.py wrote."""
import json
import os
import pathlib
import subprocess

import h5py
import numpy as np
import pytest
from silx.io.specfile import SpecFile
from silx.io.spech5 import SpecH5

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
TOOL = SOURCE / "tools" / "make_oriented_scans.py"

# The psic header of the reference notes (a logged 2009 scan): or0 (0 0 4), reference near c*.
PSIC = """#F psic.spec
#E 1234567890
#O0 Delta  Eta  Chi  Phi  Nu  Mu
#o0 del eta chi phi nu mu

#S 16  hklscan -0.000113467 -0.000113467 0.000280176 0.000280176 5.94001 6.94001 50 1
#G0 0 0 1 0.003991574459 0.0007565094145 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
#G1 8.094 4.988 6.071 90 90 90 0.7762769097 1.259660246 1.034950635 90 90 90 0 0 4 1 0 0 -0.0009 0.0008 -0.1244 175.2192 31.965 16.27375 0 0 0 0 0 0 0.835801 0.835801
#G3 -0.2392618672 1.198330644 -0.002648198747 -0.7384726 -0.3882605276 -0.005057797345 -0.004221190899 0.001168841303 1.034934888
#G4 -0.0001134668114 0.0002801762336 5.940014158 0.835801 23.95543252 24.31406748 0.2847499978 48.2695 0.07510498876 0.1793176371
#N 2
#L Psi  Detector
176.0 10
176.1 12
"""


def make(folder, *options):
    out = subprocess.run(["/usr/bin/python3", str(TOOL), str(folder), *options], check=True, capture_output=True,
                         text=True)
    return json.loads(out.stdout)


def simulate(deck):
    return korva.Model.from_deck(str(deck)).simulate(threads=2)


@pytest.fixture(scope="module")
def oriented(tmp_path_factory):
    folder = tmp_path_factory.mktemp("oriented")
    return folder, make(folder)


def silx_reading(path):
    """Lattice, UB (row-major, as silx reshapes #G3) and the #G0 reference of the first scan, by silx."""
    with SpecH5(str(path)) as h5:
        sample = h5[list(h5.keys())[0]]["sample"]
        lattice = np.ravel(sample["unit_cell"][()])
        ub = np.reshape(sample["ub_matrix"][()], (3, 3))
    g0 = SpecFile(str(path))[0].scan_header_dict["G0"].split()
    return lattice, ub, np.array([float(x) for x in g0[3:6]])


def test_spec_orientation_agrees_with_silx_and_the_tool(oriented):
    folder, known = oriented
    s = simulate(folder / "oriented_spec.inp")
    assert s.status == "finished"
    o = s.measured_orientation
    assert isinstance(o, korva.MeasuredOrientation)
    lattice, ub, reference = silx_reading(folder / "oriented.spec")
    # silx keeps the cell and UB as float32.
    np.testing.assert_allclose(o.lattice, lattice, rtol=1e-7)
    np.testing.assert_allclose(o.ub, ub, rtol=1e-7, atol=1e-7)
    np.testing.assert_allclose(o.reference, reference)
    np.testing.assert_allclose(o.ub, known["ub"], rtol=1e-9, atol=1e-9)
    np.testing.assert_allclose(o.reference, known["reference"])
    assert (o.source, o.geometry, o.psi_sense, o.psi_offset) == ("SPEC", "fourc", -1, 0.0)
    assert o.wavelength == pytest.approx(known["wavelength"])
    assert o.logged_psi == pytest.approx(known["spec_azimuth"], abs=1e-8)
    assert [list(r["hkl"]) for r in o.reflections] == [known["or0"]["hkl"], known["or1"]["hkl"]]
    np.testing.assert_allclose(o.reflections[0]["angles"][:4], known["or0"]["angles"], atol=1e-8)
    assert not o.lattice_differs and not o.wavelength_differs
    assert o.ub.flags.writeable is False and o["ub"] is o.ub
    assert "geometry='fourc'" in repr(o)
    # |UB columns| = 2 pi / a: SPEC's UB carries the 2 pi.
    np.testing.assert_allclose(np.linalg.norm(o.ub, axis=0), 2 * np.pi / known["lattice"][0], rtol=1e-9)
    assert " orientation from the file (SPEC geometry lines): scan 1 (line 8), #G0 line 11" in s.report
    assert "warning" not in s.report.split(" orientation from the file")[1].split("\n\n")[0]


def test_psic_header_of_the_notes_agrees_with_silx(tmp_path):
    path = tmp_path / "psic.spec"
    path.write_text(PSIC)
    deck = (EXAMPLES / "si222ag2_spec.inp").read_text().splitlines()
    deck[-1] = "psic.spec#16"
    (tmp_path / "psic.inp").write_text("\n".join(deck) + "\n")
    o = simulate(tmp_path / "psic.inp").measured_orientation
    lattice, ub, reference = silx_reading(path)
    np.testing.assert_allclose(o.lattice, lattice, rtol=1e-7)
    np.testing.assert_allclose(o.ub, ub, rtol=1e-7, atol=1e-7)
    np.testing.assert_allclose(o.reference, reference)
    assert o.geometry == "psic" and o.logged_psi == pytest.approx(0.07510498876)
    # The column norms of UB are the logged a*, b*, c* (row-major reading).
    np.testing.assert_allclose(np.linalg.norm(o.ub, axis=0), [0.7762769097, 1.259660246, 1.034950635], rtol=1e-6)
    assert o.lattice_differs and o.wavelength_differs  # an orthorhombic cell at 0.8358 A against the deck's Si


def test_nexus_orientation_and_its_units(oriented):
    folder, known = oriented
    s = simulate(folder / "oriented_nexus.inp")
    o = s.measured_orientation
    assert (o.source, o.place, o.geometry, o.psi_sense) == ("NeXus", "/entry/sample", "", 1)
    np.testing.assert_allclose(o.ub, known["ub"], rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(o.u, known["u"], rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(o.lattice, known["lattice"])
    assert o.wavelength == pytest.approx(0.5612) and o.reference is None
    assert " orientation from the file (NeXus NXsample): /entry/sample" in s.report
    # A wavelength in nm is converted; one in a unit that is not a length is left out.
    for units, wavelength in (("nm", 0.5612), ("eV", None)):
        with h5py.File(folder / "oriented.nxs", "a") as f:
            w = f["entry/instrument/monochromator/wavelength"]
            w[()] = 0.05612 if units == "nm" else 22000.0
            w.attrs["units"] = units
        o = simulate(folder / "oriented_nexus.inp").measured_orientation
        assert o.wavelength == (pytest.approx(wavelength) if wavelength else None), units


def test_a_file_that_differs_from_the_deck_is_warned_of(tmp_path):
    make(tmp_path, "--a", "5.431", "--wavelength", "0.56")
    for deck in ("oriented_spec.inp", "oriented_nexus.inp"):
        s = simulate(tmp_path / deck)
        assert s.status == "finished"
        o = s.measured_orientation
        assert o.lattice_differs and o.wavelength_differs, deck
        assert "the file's lattice (a b c 5.431 5.431 5.431 Angstrom" in s.report
        assert "differs from the deck's (a b c 5.4298 5.4298 5.4298 Angstrom" in s.report
        assert "the file's wavelength 0.56 Angstrom differs from the deck's 0.5612 Angstrom" in s.report


def test_files_without_an_orientation_report_as_before():
    for deck in ("si222ag2_spec.inp", "si222ag2_nexus.inp", "si222ag2_obs.inp"):
        s = simulate(EXAMPLES / deck)
        assert s.measured_orientation is None, deck
        assert "orientation from the file" not in s.report


def test_the_tool_writes_the_same_bytes(tmp_path):
    make(tmp_path / "a")
    make(tmp_path / "b")
    for name in ("oriented.spec", "oriented_spec.inp", "oriented_nexus.inp"):
        assert (tmp_path / "a" / name).read_bytes() == (tmp_path / "b" / name).read_bytes(), name

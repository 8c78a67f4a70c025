"""No silent wrong physics: dispersion at the run's own energy, incident intensity as an input,
commas inside numbers, cells against their group, forbidden primaries, relative thresholds."""
import os
import pathlib
import re
import subprocess

import pytest
import xraylib

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
CIF_DATA = SOURCE / "tests" / "cif" / "data"
CLI = os.environ["KORVA_CLI"]

YIG = (EXAMPLES / "yig_noscan.inp").read_text()
SYNC = "1 0.5612  5.43 1 1 1 58.19"


def yig_deck(radiation_line):
    return YIG.replace("\nAg\n", "\n" + radiation_line + "\n", 1)


def dispersion_lines(report):
    """{atomic number: (f', f'')} as the report prints them under each table."""
    lines = report.splitlines()
    out = {}
    for i, line in enumerate(lines):
        m = re.search(r"atoms with atomic number\s+(\d+)", line)
        if m:
            for following in lines[i + 1:i + 4]:
                f = re.search(r"f':\s*(-?\d+\.\d+)\s+f'':\s*(-?\d+\.\d+)", following)
                if f:
                    out[int(m.group(1))] = (float(f.group(1)), float(f.group(2)))
                    break
    return out


@pytest.mark.parametrize("kev", [7.0, 7.1, 7.2, 9.0])
def test_energy_rewrite_of_an_xraylib_deck_takes_xraylibs_dispersion_anew(kev):
    model = korva.Model.from_text(yig_deck(SYNC + " xraylib"), str(EXAMPLES))
    s = model.simulate(energy_kev=kev, psi=(-10, 10))
    assert s.status == "finished", s.message
    assert s.warnings == []
    found = dispersion_lines(s.report)
    for z in (8, 26, 39):
        fp, fpp = found[z]
        assert fp == pytest.approx(xraylib.Fi(z, kev), abs=6e-5)
        assert fpp == pytest.approx(-xraylib.Fii(z, kev), abs=6e-5)  # xraylib's f'' has the other sign
    assert f"from xraylib at{kev:10.4f} keV" in s.report


def test_energy_rewrite_of_tabulated_dispersion_says_the_values_belong_elsewhere():
    model = korva.Model.from_text(yig_deck(SYNC), str(EXAMPLES))
    assert model.warnings  # synchrotron radiation with f' = f'' = 0 on every table line
    s = model.simulate(energy_kev=7.1, psi=(-10, 10))
    assert len(s.warnings) == 1
    assert "belong to 0.56120 A" in s.warnings[0] and "1.74626 A" in s.warnings[0]
    assert "Warning: the f', f'' of the chemical symbol lines belong to 0.56120 A" in s.report
    # A second rewrite keeps the wavelength the values were given for.
    again = model.simulate(energy_kev=9.0, psi=(-10, 10))
    assert "belong to 0.56120 A" in again.warnings[0]


@pytest.mark.parametrize(
    "cif, hkl, kev, z_edge",
    [("gaas.cif", (2, 0, 0), 10.30, 31), ("hematite.cif", (1, 0, 4), 7.10, 26)],
)
def test_from_cif_near_an_edge_takes_xraylibs_dispersion(cif, hkl, kev, z_edge, tmp_path):
    radiation = "sync:%.6f:5.43:1,1,1:58.19" % korva.kev_to_angstrom(kev)
    model = korva.Model.from_cif(str(CIF_DATA / cif), hkl=hkl, radiation=radiation, psi=(0, 20),
                                 folder=str(tmp_path))
    assert "xraylib" in model.text.splitlines()[3]
    s = model.simulate()
    assert s.status == "finished", s.message
    fp, fpp = dispersion_lines(s.report)[z_edge]
    assert fp == pytest.approx(xraylib.Fi(z_edge, kev), abs=6e-5)
    assert fpp == pytest.approx(-xraylib.Fii(z_edge, kev), abs=6e-5)
    assert fp < -3  # near the edge, not 0
    none = korva.Model.from_cif(str(CIF_DATA / cif), hkl=hkl, radiation=radiation, psi=(0, 20),
                                folder=str(tmp_path), dispersion="none")
    assert dispersion_lines(none.simulate().report)[z_edge] == (0.0, 0.0)
    assert any("are 0" in w for w in none.warnings)
    with pytest.raises(korva.ValueError):
        korva.Model.from_cif(str(CIF_DATA / cif), hkl=hkl, radiation=radiation, dispersion="guess")


def test_from_cif_one_wavelength_runs_one_pass(tmp_path):
    model = korva.Model.from_cif(str(EXAMPLES / "cif" / "si.cif"), hkl=(1, 1, 1), radiation="1.19",
                                 psi=(0, 10), folder=str(tmp_path))
    assert model.text.splitlines()[3] == "1.19 0.0003 1. xraylib"
    s = model.simulate()
    assert len(s.primary["bragg_angle"]) == 1
    assert s.report.count("*** Multiple diffraction events ***") == 1


def test_comma_inside_a_number_is_refused_with_line_and_text():
    si = (EXAMPLES / "si222ag2_noscan.inp").read_text().splitlines()
    si[2] = "5.6533  5,6533  5.6533  90. 90. 90."
    with pytest.raises(korva.DeckError, match=r"line 3 \(cell\): '5,6533' holds a comma"):
        korva.Model.from_text("\n".join(si) + "\n")
    si[2] = "5.4298,5.4298,5.4298,90.,90.,90."
    assert korva.Model.from_text("\n".join(si) + "\n").wavelength == pytest.approx(0.5612)


@pytest.mark.parametrize(
    "cell, warned",
    [
        ("12.380  12.380  12.380   90. 90. 90.", False),
        ("12.380  12.380  12.480   90. 90. 90.", True),
        ("12.380  12.380  12.380   90. 90. 91.", True),
        ("12.380  12.380  12.381   90. 90. 90.", False),
    ],
)
def test_cell_against_the_cubic_group(cell, warned):
    lines = YIG.splitlines()
    lines[2] = cell
    model = korva.Model.from_text("\n".join(lines) + "\n", str(EXAMPLES))
    assert bool([w for w in model.warnings if "does not have the symmetry of space group 230 (cubic" in w]) == warned


def test_incident_intensity_by_deck_word_python_and_command_line(tmp_path):
    base = korva.Model.from_text(YIG, str(EXAMPLES))
    assert base.incident == pytest.approx(2.0e7)
    plain = base.simulate(psi=(-10, 10))
    word = korva.Model.from_text(yig_deck("Ag incident=6.4e9"), str(EXAMPLES))
    assert word.incident == pytest.approx(6.4e9)
    by_word = word.simulate(psi=(-10, 10))
    by_arg = base.simulate(psi=(-10, 10), incident=6.4e9)
    assert "0.6400E+10" in by_word.report and "0.6400E+10" in by_arg.report
    assert "(I0: the default for a tube or explicit wavelengths, 2.0E7" in plain.report
    assert by_arg.primary["intensity"][0] == pytest.approx(320 * plain.primary["intensity"][0], rel=1e-4)
    assert max(by_word.events["gain"]) > max(plain.events["gain"] if len(plain.events) else [0])
    with pytest.raises(korva.ValueError):
        base.simulate(incident=-1)
    deck = tmp_path / "yig.inp"
    deck.write_text(YIG)
    r = subprocess.run([CLI, str(deck), "--incident", "6.4e9", "--no-convert", "--quiet"], capture_output=True,
                       text=True, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert "I0 (counts * mm-2 * sec-1)        :0.6400E+10" in (tmp_path / "yig.out").read_text()
    bad = subprocess.run([CLI, str(deck), "--incident", "0"], capture_output=True, text=True, cwd=tmp_path)
    assert bad.returncode != 0 and "incident intensity" in bad.stderr


def test_from_cif_relative_threshold_lists_the_events_that_matter():
    """The CIF deck of YIG 8 8 2 lists, over psi -10..10, dozens of events, among them every
    strong one the example deck lists at the incident intensity its references give (yig.inp:
    0.6449E+10 counts per mm^2 and second) with its threshold of 1 count per second."""
    s = korva.Model.from_cif(str(EXAMPLES / "cif" / "yig.cif"), hkl=(8, 8, 2), radiation="Ag").simulate(
        psi=(-10, 10))
    assert s.status == "finished", s.message
    shown = s.events[s.events["in_scan"]]
    assert 20 <= len(shown) <= 600
    assert "Listing threshold (relative): drumin = 0.05 x the strongest event" in s.report
    reference = korva.Model.from_text(YIG, str(EXAMPLES)).simulate(psi=(-10, 10), incident=6.449e9)
    ref = reference.events[reference.events["in_scan"]]
    assert len(ref) >= 20
    strong = ref[ref["gain"] >= 0.2 * ref["gain"].max()]
    for e in strong:
        assert any(abs(p - e["psi"]) < 2e-3 for p in shown["psi"]), e
    # An absolute threshold is still there.
    absolute = korva.Model.from_cif(str(EXAMPLES / "cif" / "yig.cif"), hkl=(8, 8, 2), radiation="Ag", threshold=1.0)
    assert "  1.  0.\n" in absolute.text

"""Two-beam rocking curves of perfect crystals against two independent codes (xrt's
Crystal.get_amplitude and xrayutilities' DynamicalModel), fed the same susceptibilities."""
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest

import korva

CLI = os.environ["KORVA_CLI"]
LAMBDA = 1.540559  # Angstrom, Cu K-alpha1 (8.048 keV)

# Diamond-structure crystals: symbol of the built-in table, cell edge (Angstrom), B (Angstrom^2).
CRYSTALS = {"Si": ("Siva", 5.4309, 0.4632), "Ge": ("Ge", 5.6575, 0.565), "C": ("C", 3.56679, 0.15)}


def diamond_deck(crystal, hkl, wavelength=LAMBDA):
    """The crystal as a deck: P-1 with the four atoms of the diamond structure (the inversion
    gives the other four), origin at the centre of symmetry."""
    symbol, a, b = CRYSTALS[crystal]
    beta = b / (4 * a * a)
    atoms = ""
    for x in ((-0.125, -0.125, -0.125), (-0.125, 0.375, 0.375), (0.375, -0.125, 0.375), (0.375, 0.375, -0.125)):
        atoms += "   1  1. %8.4f %8.4f %8.4f\n" % x
        atoms += "%.6f %.6f %.6f 0.0 0.0 0.0\n" % (beta, beta, beta)
    return (
        f"{crystal} rocking curve\nrocking.ps\n{a} {a} {a} 90. 90. 90.\n"
        f"1 {wavelength} 3.1356 1 1 1 58.19\n0.0024  0.0024  84.  84. 0.0\n0. 360. 10. 8  1. 0.\n"
        f"2  4  1\n{symbol:<4}      0.0       0.0\n{atoms}"
        f"{hkl[0]} {hkl[1]} {hkl[2]}   0.0    0. 0.0   0.1\n"
    )


def shape(x, y):
    """Peak, its position and the FWHM of a sampled curve (outermost half-maximum crossings)."""
    i = int(np.argmax(y))
    half = y[i] / 2
    lo = np.nonzero(y[:i] < half)[0][-1]
    hi = i + np.nonzero(y[i:] < half)[0][0]
    xl = np.interp(half, [y[lo], y[lo + 1]], [x[lo], x[lo + 1]])
    xh = np.interp(half, [y[hi], y[hi - 1]], [x[hi], x[hi - 1]])
    return y[i], x[i], xh - xl


def xrt_curve(rc, hkl):
    from xrt.backends.raycing import materials as xm

    theta_b = math.radians(rc.theta_bragg_deg)
    crystal = xm.CrystalDiamond(hkl=hkl, d=rc.wavelength / (2 * math.sin(theta_b)), elements="Si")
    # xrt's chi is conj(F) chiToF lambda^2: the F that gives korva's chi.
    scale = crystal.chiToF * rc.wavelength**2
    f = tuple(np.conj(c) / scale for c in (rc.chi0, rc.chih, rc.chihbar))
    crystal.get_structure_factor = lambda *args, **kw: f
    theta = theta_b + rc.dtheta_urad * 1e-6
    # The same plate: outward normal, so both direction cosines change sign.
    alpha = math.radians(rc.asymmetry_deg)
    side = -1 if abs(math.sin(theta_b - alpha) - rc.gamma0) < 1e-9 else 1
    gamma0 = np.sin(theta + side * alpha)
    gammah = gamma0 - 2 * math.sin(theta_b) * math.cos(alpha)
    energy = np.full_like(theta, xm.CH / rc.wavelength)
    s, p = crystal.get_amplitude(energy, -gamma0, -gammah, np.sin(theta))
    return np.abs(s if rc.polarisation == "sigma" else p) ** 2


def xu_curve(rc, hkl, geometry):
    import xrayutilities as xu

    theta_b = math.radians(rc.theta_bragg_deg)
    a = rc.wavelength * math.sqrt(sum(i * i for i in hkl)) / (2 * math.sin(theta_b))
    si = xu.materials.Crystal("Si", xu.materials.SGLattice(227, a, atoms=["Si"], pos=["8a"]))
    stack = xu.simpack.LayerStack("Si", xu.simpack.Layer(si, np.inf))
    model = xu.simpack.DynamicalModel(stack, energy=12398.419843 / rc.wavelength,
                                      polarization="S" if rc.polarisation == "sigma" else "P", resolution_width=0)
    model.set_hkl(hkl)
    # Its fields are exp(+i k.r) too: the same chi.
    model.chi0 = np.array([rc.chi0])
    model.chih = {"S": np.array([rc.chih]), "P": np.array([rc.chih])}
    model.chimh = {"S": np.array([rc.chihbar]), "P": np.array([rc.chihbar])}
    alpha = rc.asymmetry_deg
    incidence = rc.theta_bragg_deg - alpha + np.degrees(rc.dtheta_urad * 1e-6)
    return model.simulate(incidence, geometry=geometry)


def check_same(rc, other):
    peak, at, fwhm = shape(rc.dtheta_urad, rc.reflectivity)
    opeak, oat, ofwhm = shape(rc.dtheta_urad, other)
    assert peak == pytest.approx(opeak, abs=0.002)
    assert fwhm == pytest.approx(ofwhm, rel=0.01)
    assert at == pytest.approx(oat, rel=0.01)


# crystal, reflection, surface (None: symmetric), range (microradians)
XRT_CASES = [
    ("Si", (0, 0, 4), None, (-40, 80, 0.01)),
    ("Si", (1, 1, 1), None, (-40, 120, 0.02)),
    ("Ge", (2, 2, 0), None, (-60, 160, 0.02)),
    ("C", (1, 1, 1), None, (-40, 100, 0.02)),
    ("Si", (0, 0, 4), (1, 1, 5), (-60, 120, 0.02)),
    ("Ge", (2, 2, 0), (3, 3, 1), (-100, 300, 0.05)),
    ("C", (1, 1, 1), (5, 5, 3), (-40, 160, 0.02)),
]


@pytest.mark.parametrize("polarisation", ["sigma", "pi"])
@pytest.mark.parametrize("crystal,hkl,surface,span", XRT_CASES)
def test_two_beam_against_xrt(crystal, hkl, surface, span, polarisation):
    pytest.importorskip("xrt")
    model = korva.Model.from_text(diamond_deck(crystal, hkl))
    rc = model.rocking(range=span, polarisation=polarisation, surface=surface)
    assert rc.geometry == "Bragg"
    check_same(rc, xrt_curve(rc, hkl))
    # The analytic width and shift belong to the same curve.
    assert rc.fwhm_urad == pytest.approx(shape(rc.dtheta_urad, rc.reflectivity)[2], rel=1e-3)


# crystal, reflection, surface, xrayutilities' geometry, range. Its layers have the surface
# 0 0 1: symmetric cases are 0 0 l.
XU_CASES = [("Si", (0, 0, 4), None, "hi_lo", (-40, 80, 0.01)), ("Ge", (0, 0, 4), None, "hi_lo", (-60, 120, 0.02)),
            ("C", (0, 0, 4), None, "hi_lo", (-40, 80, 0.01)), ("Si", (2, 0, 6), (0, 0, 1), "lo_hi", (-40, 200, 0.02))]


@pytest.mark.parametrize("polarisation", ["sigma", "pi"])
@pytest.mark.parametrize("crystal,hkl,surface,geometry,span", XU_CASES)
def test_two_beam_against_xrayutilities(crystal, hkl, surface, geometry, span, polarisation):
    pytest.importorskip("xrayutilities")
    model = korva.Model.from_text(diamond_deck(crystal, hkl))
    rc = model.rocking(range=span, polarisation=polarisation, surface=surface)
    check_same(rc, xu_curve(rc, hkl, geometry))


def test_si004_numbers():
    """Si 0 0 4 at 8.048 keV with the deck's temperature factor: the thick crystal's classic numbers."""
    model = korva.Model.from_text(diamond_deck("Si", (0, 0, 4)))
    rc = model.rocking(range=(-40, 80, 0.005))
    assert rc.chi0.real == pytest.approx(-1.5158e-5, rel=2e-3)
    assert rc.chi0.imag > 0
    assert rc.peak_reflectivity == pytest.approx(0.9688, abs=0.002)
    assert rc.fwhm_urad == pytest.approx(17.455, rel=0.01)
    assert rc.refraction_shift_urad == pytest.approx(16.222, rel=0.003)
    assert rc.darwin_width_urad == pytest.approx(16.597, rel=0.01)
    assert rc.extinction_depth_um == pytest.approx(3.584, rel=0.01)
    assert rc.reflectivity.flags.writeable is False
    # Without absorption the integral is (8/3) delta of the Darwin curve.
    flat = model.rocking(range=(-400, 400, 0.01), absorption=False)
    assert flat.integrated_urad == pytest.approx(4 / 3 * flat.darwin_width_urad, rel=0.01)
    assert flat.peak_reflectivity == pytest.approx(1.0, abs=1e-9)


def test_laue_plate_and_errors(tmp_path):
    model = korva.Model.from_text(diamond_deck("Si", (2, 2, 0)))
    with pytest.raises(korva.ValueError, match="Laue-case plate needs a thickness"):
        model.rocking(surface=(0, 0, 1))
    rc = model.rocking(range=(-100, 100, 0.05), surface=(0, 0, 1), thickness=50)
    assert rc.geometry == "Laue"
    assert 0 < rc.peak_reflectivity < 1
    with pytest.raises(korva.ValueError, match="ends before it starts"):
        model.rocking(range=(10, -10, 0.1))
    with pytest.raises(korva.ValueError, match="sigma or pi"):
        model.rocking(polarisation="circular")
    with pytest.raises(korva.ValueError, match="thickness"):
        model.rocking(thickness=-1)
    with pytest.raises(korva.ValueError, match="0 0 0"):
        model.rocking(surface=(0, 0, 0))


def test_command_line(tmp_path):
    deck = tmp_path / "si004.inp"
    deck.write_text(diamond_deck("Si", (0, 0, 4)))
    csv = tmp_path / "curve.csv"
    done = subprocess.run([CLI, "rocking", str(deck), "--range", "-40:80:0.05", "--polarisation", "pi",
                           "--csv", str(csv)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "Darwin width" in done.stdout and "pi polarisation" in done.stdout
    lines = csv.read_text().splitlines()
    assert lines[0] == "dtheta_urad,reflectivity"
    assert len(lines) == 1 + 2401
    data = np.loadtxt(csv, delimiter=",", skiprows=1)
    rc = korva.Model.from_text(diamond_deck("Si", (0, 0, 4))).rocking(range=(-40, 80, 0.05), polarisation="pi")
    assert np.allclose(data[:, 1], rc.reflectivity, rtol=1e-8)
    bad = subprocess.run([CLI, "rocking", str(deck), "--range", "1:0:0.1"], capture_output=True, text=True)
    assert bad.returncode == 1 and "ends before it starts" in bad.stderr
    bad = subprocess.run([CLI, "rocking", str(deck), "--range", "a:b"], capture_output=True, text=True)
    assert bad.returncode == 1 and "FROM:TO:STEP" in bad.stderr

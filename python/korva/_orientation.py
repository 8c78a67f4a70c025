"""The crystal orientation a measured-scan file records (pure Python over the extension)."""
import numpy as np

from ._results import _frozen, _Result


class MeasuredOrientation(_Result):
    """What the measured-scan file records of the crystal's orientation, and where.

    Read from a SPEC scan's ``#G0`` .. ``#G4`` lines (fourc, sixc, psic) or a NeXus NXsample
    group (``ub_matrix``, ``orientation_matrix``, the unit cell, the wavelength). The psi of the
    file's instrument is ``psi_sense * psi_You + psi_offset`` about ``reference``, with You's
    (1999) psi: 0 when the beams' part normal to h points along the reference's part, growing
    with a right-handed rotation of the crystal about h. SPEC counts psi the other way
    (``psi_sense`` -1). A read-only mapping too (``o["ub"]``); absent parts are None.
    """

    __slots__ = ()
    _FIELDS = {
        "source": "'SPEC' (#G lines) or 'NeXus' (NXsample)",
        "place": "the scan and its #G lines, or the NXsample path",
        "geometry": "SPEC geometry by the motor mnemonics: 'fourc', 'sixc', 'psic' or 'unknown' ('' for NeXus)",
        "lattice": "a, b, c (Angstrom), alpha, beta, gamma (degrees), or None (read-only float64 array)",
        "wavelength": "Angstrom, or None",
        "ub": "UB, 3 x 3, acting on (H, K, L), 1/Angstrom as the file holds it (SPEC: with 2 pi), or None",
        "u": "U (NeXus orientation_matrix), 3 x 3, or None",
        "reflections": "the orientation reflections (or0, or1): dicts of hkl, angles (degrees) and wavelength",
        "reference": "the file's azimuthal reference H K L, or None",
        "logged_psi": "the file's psi at the start of the scan, degrees, or None",
        "psi_sense": "+1 when the file's psi is You's (diffcalc, hkl), -1 when counted the other way (SPEC)",
        "psi_offset": "the file's psi at You's psi 0, degrees",
        "lattice_differs": "the file's lattice differs from the deck's (the report warns)",
        "wavelength_differs": "the file's wavelength differs from the deck's (the report warns)",
    }

    def __init__(self, data):
        data = dict(data)
        for key, shape in (("lattice", (6,)), ("ub", (3, 3)), ("u", (3, 3)), ("reference", (3,))):
            if data[key] is not None:
                data[key] = _frozen(np.reshape(data[key], shape), np.float64)
        data["reflections"] = tuple(
            {"hkl": _frozen(r["hkl"], np.float64), "angles": _frozen(r["angles"], np.float64),
             "wavelength": float(r["wavelength"])} for r in data["reflections"])
        super().__init__(data)

    def __repr__(self):
        parts = [f"source={self.source!r}", f"place={self.place!r}"]
        if self.geometry:
            parts.append(f"geometry={self.geometry!r}")
        if self.reference is not None:
            parts.append(f"reference={tuple(float(x) for x in self.reference)}")
        parts.append(f"psi_sense={self.psi_sense:+d}")
        return f"korva.MeasuredOrientation({', '.join(parts)})"


MeasuredOrientation._add_fields()


def measured_orientation_of(simulation):
    """The orientation of a simulation's measured-scan file.

    Parameters
    ----------
    simulation : korva.Simulation
        The simulation.

    Returns
    -------
    MeasuredOrientation or None
        What the file records, or None when it records no orientation (or no file was read).
    """
    data = simulation._measured_orientation
    return None if data is None else MeasuredOrientation(data)

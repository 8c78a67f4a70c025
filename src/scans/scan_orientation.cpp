// The crystal orientation a measured-scan file records: lattice, wavelength, UB, the azimuthal reference.
#include "scans/scan_orientation.h"

#include <cmath>

namespace korva::scans {

namespace {

bool lattice_differs(const std::array<double, 6>& file, const std::array<double, 6>& deck) {
  for (std::size_t i = 0; i < 3; ++i)
    if (!(std::fabs(file[i] - deck[i]) <= kLatticeLengthTolerance * std::fabs(deck[i]))) return true;
  for (std::size_t i = 3; i < 6; ++i)
    if (!(std::fabs(file[i] - deck[i]) <= kLatticeAngleTolerance)) return true;
  return false;
}

}  // namespace

OrientationMismatch compare_with_deck(const ScanOrientation& o, const std::array<double, 6>& deck_lattice,
                                      double deck_wavelength) {
  OrientationMismatch m;
  if (o.lattice && lattice_differs(*o.lattice, deck_lattice)) m.deck_lattice = deck_lattice;
  if (o.wavelength && !(std::fabs(*o.wavelength - deck_wavelength) <= kWavelengthTolerance * std::fabs(deck_wavelength)))
    m.deck_wavelength = deck_wavelength;
  return m;
}

const char* geometry_name(SpecGeometry g) {
  switch (g) {
    case SpecGeometry::Fourc: return "fourc";
    case SpecGeometry::Sixc: return "sixc";
    case SpecGeometry::Psic: return "psic";
    case SpecGeometry::Unknown: break;
  }
  return "unknown";
}

}  // namespace korva::scans

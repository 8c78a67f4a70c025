// Radiation of deck item 4, the synchrotron width and the primary-reflection set-up.
#pragma once
#include <string>

#include "crystal/structure_factor.h"
#include "engine/beam.h"
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// Item 4 (72 characters): tube, synchrotron or explicit wavelengths. Returns the read
// status of the re-read (0 for a tube); a non-zero status is the fourth-line read error.
int radiation_from_item4(Beam& beam, const std::string& text72);

// dlam1 of synchrotron radiation from the divergence and the monochromator, after item 5.
void synchrotron_width(Beam& beam);

// Wavelength band, cell metric, reach of the primary, its structure factor and phase, the
// provisional box, the scattering constant and the sphere's cross-section and volume.
// Returns false when the run must end (its message is written).
bool primary_setup(intensity_data& d, StructureFactorCalculator& calculator, textio::OutputUnit& out);

}  // namespace korva

// Radiation of deck item 4, the synchrotron width and the primary-reflection set-up.
#pragma once
#include <optional>
#include <string>

#include "crystal/structure_factor.h"
#include "engine/beam.h"
#include "run/run_state.h"
#include "textio/units.h"

namespace korva {

// Item 4 (72 characters): tube, synchrotron or explicit wavelengths. Returns the read
// status of the re-read (0 for a tube); a non-zero status is the fourth-line read error.
int radiation_from_item4(Beam& beam, const std::string& text72);

// dlam1 of synchrotron radiation from the divergence and the monochromator, after item 5.
void synchrotron_width(Beam& beam);

// sin(theta)/lambda and the interplanar spacing of the primary reflection.
void primary_metric(PrimaryReflection& p, const CellMetric& m);

// The deck's beam moved to wavelength lam (Angstrom), as if item 4 had given it: synchrotron
// radiation keeps its monochromator (new Bragg angle, width and incident intensity); a tube
// or explicit wavelengths become one explicit wavelength with the first line's width and
// weight. The scattering constant relam is that of lam and the cell volume vol (Angstrom^3).
// None when the monochromator reflection cannot be reached at lam.
std::optional<Beam> beam_at_wavelength(const Beam& deck, float lam, float vol);

// Wavelength band, cell metric, reach of the primary, its structure factor and phase, the
// provisional box, the scattering constant and the sphere's cross-section and volume.
// Returns false when the run must end (its message is written).
bool primary_setup(RunState& d, StructureFactorCalculator& calculator, textio::OutputUnit& out);

}  // namespace korva

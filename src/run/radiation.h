// Radiation of deck item 4, the synchrotron width, the orientation-matrix lines and the
// primary-reflection set-up.
#pragma once
#include <string>

#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// Item 4 (72 characters): tube, synchrotron or explicit wavelengths. Returns the read
// status of the re-read (0 for a tube); a non-zero status is the fourth-line read error.
int radiation_from_item4(intensity_data& d, const std::string& text72);
// dlam1 of synchrotron radiation, after item 5.
void synchrotron_width(intensity_data& d);
// UB-matrix and the reciprocal constants from it.
void write_orientation_lines(const intensity_data& d, textio::OutputUnit& out);
// Phase 8: wavelength band, metric, reach, primary F and phase, provisional box,
// relam, xsect, vsample. Returns false when the run must end.
bool primary_setup(intensity_data& d, textio::OutputUnit& out);

}  // namespace korva

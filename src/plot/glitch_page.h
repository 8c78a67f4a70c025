// The glitch page of a monochromator: the relative I0 against energy with every glitch marked
// (by crystal) and, for a scan of the mounting azimuth, the number of glitch lines against it.
#pragma once
#include <string>
#include <vector>

#include "engine/glitch_spectrum.h"
#include "textio/units.h"

namespace korva::plot {

struct GlitchPageInput {
  std::string heading;                 // one line on the crystals, reflection and azimuths
  const std::vector<Glitch>& glitches;
  const std::vector<double>& kev;      // keV
  const std::vector<double>& flux;     // relative I0
  const AzimuthScan* scan = nullptr;   // the azimuth scan, when made
};

void draw_glitch_page(const GlitchPageInput& in, textio::OutputUnit& page);

}  // namespace korva::plot

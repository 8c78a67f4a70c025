// The energy-scan page: the calculated primary intensity at one psi against energy, the events
// that cross that psi marked at their energies, the absorption edges drawn.
#pragma once
#include <string>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "engine/energy_scan.h"
#include "textio/units.h"

namespace korva::plot {

struct EnergyScanPageInput {
  std::string title;                       // the deck's title
  int h = 0, k = 0, l = 0;                 // primary reflection
  std::string beam;                        // one line on the radiation
  float psi = 0;                           // degrees
  const std::vector<float>& kev;           // keV
  const std::vector<float>& intensity;     // counts/s
  const std::vector<float>& primary;       // the primary alone, counts/s
  const std::vector<std::uint8_t>& reachable;
  const std::vector<ScanCrossing>& crossings;
  const std::vector<AbsorptionEdge>& edges;
  float threshold = 0;                     // counts/s of the crossings marked
  // Measured points on the calculated scale (their energies shifted by the fitted offset).
  const std::vector<float>* measured_kev = nullptr;
  const std::vector<float>* measured = nullptr;
};

// The whole page as PostScript (landscape, like the map page).
void draw_energy_scan_page(const EnergyScanPageInput& in, textio::OutputUnit& page);

}  // namespace korva::plot

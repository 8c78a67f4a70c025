// The psi-energy map page: psi across, energy up, each event curve a line whose colour tells
// gain from loss and whose darkness tells its strength on a log scale.
#pragma once
#include <string>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "engine/energy_map.h"
#include "engine/free_intervals.h"
#include "textio/units.h"

namespace korva::plot {

struct MapPageInput {
  const EnergyMap& map;
  std::string title;                   // the deck's title
  int h = 0, k = 0, l = 0;             // primary reflection
  std::string beam;                    // one line on the radiation, e.g. "synchrotron, sigma"
  float psi_from = 0, psi_to = 0;      // degrees
  float threshold = 0;                 // counts/s: the free intervals and the full colour
  float floor = 0;                     // counts/s: the palest line
  std::vector<AbsorptionEdge> edges;   // marked on the energy axis
  std::vector<FreeInterval> free;      // shown as a band under the map
  float threshold_share = 0;           // the threshold as a share of the strongest event; 0: given
  int threads = 1;                     // drawing the field
};

// The whole page as PostScript (landscape, like the scan page).
void draw_map_page(const MapPageInput& in, textio::OutputUnit& page);

}  // namespace korva::plot

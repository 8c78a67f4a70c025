// The dynamical model's page: the primary's reflectivity (or its integral over the rocking
// range) against psi, with the secondary waves marked where they are excited.
#pragma once
#include <string>
#include <vector>

#include "textio/units.h"

namespace korva::plot {

// A secondary wave excited over a run of steps: marked at the run's middle.
struct DynamicalMark {
  double psi = 0;     // degrees
  double share = 0;   // 0 .. 1: how much the primary changes over the run, of the largest change
  int h = 0, k = 0, l = 0;
};

struct DynamicalPageInput {
  std::string title;                 // the deck's title
  int h = 0, k = 0, l = 0;           // the primary
  std::string plate;                 // one line on the plate, the wave and the window
  const std::vector<double>& psi;    // degrees
  const std::vector<double>& value;  // per step: reflectivity, or microradians with rocking
  bool integrated = false;           // value is the integrated reflectivity
  double two_beam = 0;               // the value away from every event (a grey line; none when not finite)
  const std::vector<DynamicalMark>& marks;
};

// The whole page as PostScript (landscape, like the energy-scan page).
void draw_dynamical_page(const DynamicalPageInput& in, textio::OutputUnit& page);

}  // namespace korva::plot

// The azimuth frame in one line of text, as the pages and the files show it.
#include "plot/azimuth_text.h"

#include <cstdio>

namespace korva {

std::string reference_text(const std::array<double, 3>& n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.6g %.6g %.6g", n[0], n[1], n[2]);
  return buf;
}

std::string azimuth_frame_summary(const AzimuthChoice& c) {
  char offset[64];
  std::snprintf(offset, sizeof offset, "%.3f", c.offset);
  return std::string("psi: reference ") + (c.reference ? reference_text(*c.reference) : "built-in") + ", sense " +
         (c.sense < 0 ? "-1" : "+1") + ", offset " + offset + " deg";
}

}  // namespace korva

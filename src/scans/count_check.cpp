// Which counts a reader may store: finite, not negative and below a bound no detector reaches.
#include "scans/count_check.h"

#include <cstdio>

namespace korva::scans {

std::string refused_value_text(double v) {
  if (std::isnan(v)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace korva::scans

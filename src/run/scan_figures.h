// The figures of the scans that the report's summary and the page show.
#pragma once
#include <cstdint>

namespace korva {

struct ScanFigures {
  float Iprimscan = 0, Imaxcalc = 0, Imincalc = 0;  // counts per second
  float Imaxobs = 0, Iminobs = 0, sigmaxobs = 0, sigminobs = 0;  // counts per second
  std::int32_t psishift = 0;  // steps
};

}  // namespace korva

// Date, time and elapsed-time lines of the report, measured from the first call of a run.
#pragma once
#include <cstdint>

#include "run/clocks.h"
#include "textio/units.h"

namespace korva {

// What the first call of a run remembers.
struct TimeLines {
  bool started = false;
  std::int32_t day = 0;    // day of the month
  std::int32_t secs = 0;   // wall-clock seconds of the day
  double clock0 = 0;       // monotonic clock, seconds
};

// First call of a run: date and time lines; later calls: the elapsed-time line.
void write_time_lines(TimeLines& state, textio::OutputUnit& out, const Clocks& clocks);

}  // namespace korva

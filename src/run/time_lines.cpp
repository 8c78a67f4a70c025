// Date, time and elapsed-time lines of the report, measured from the first call of a run.
#include "run/time_lines.h"

#include "report/run_report.h"

namespace korva {

namespace {

int seconds_of_day(const CalendarTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

void write_date_lines(const CalendarTime& t, textio::OutputUnit& out) {
  write_date_and_time(t.year, t.month, t.day, t.hour, t.minute, t.second, out);
}

}  // namespace

void write_time_lines(TimeLines& state, textio::OutputUnit& out, const Clocks& clocks) {
  const CalendarTime now = clocks.calendar();
  if (!state.started) {
    write_date_lines(now, out);
    state.day = now.day;
    state.secs = seconds_of_day(now);
    state.clock0 = clocks.monotonic();
    state.started = true;
    return;
  }
  if (now.day < state.day) {  // a new month began: the date and time lines again
    write_date_lines(now, out);
    return;
  }
  const int elapsed = (now.day - state.day) * 86400 + seconds_of_day(now) - state.secs;
  const int hours = elapsed / 3600;
  const int minutes = (elapsed - hours * 3600) / 60;
  // The monotonic clock runs on over midnight, so its difference already holds the
  // whole elapsed time; only the full hours and minutes are taken off.
  const double seconds = (clocks.monotonic() - state.clock0) - (hours * 3600.0 + minutes * 60.0);
  write_elapsed_time(hours, minutes, seconds, out);
}

}  // namespace korva

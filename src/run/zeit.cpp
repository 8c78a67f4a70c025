// Date, time and elapsed-time lines of the report.
#include "run/zeit.h"

#include "textio/write.h"

namespace korva {

namespace {

void write_date_and_time(const CalendarTime& t, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(31X, "Date: ", I2, " . ", I2, " . ", I2, /, 31X, "Time: ", I2, " . ", I2, " . ", I2)");
  textio::write(out, layout,
                {t.day, t.month, t.year % 100, t.hour, t.minute, t.second});
}

int seconds_of_day(const CalendarTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

}  // namespace

void zeit(intensity_data& d, textio::OutputUnit& out, const Clocks& clocks) {
  const CalendarTime now = clocks.calendar();
  if (!d.zeit_started) {
    write_date_and_time(now, out);
    d.zeit_day = now.day;
    d.zeit_secs = seconds_of_day(now);
    d.zeit_clock0 = clocks.monotonic();
    d.zeit_started = true;
    return;
  }
  if (now.day < d.zeit_day) {  // a new month began: the date and time lines again
    write_date_and_time(now, out);
    return;
  }
  const int elapsed = (now.day - d.zeit_day) * 86400 + seconds_of_day(now) - d.zeit_secs;
  const int hours = elapsed / 3600;
  const int minutes = (elapsed - hours * 3600) / 60;
  // The monotonic clock runs on over midnight, so its difference already holds the
  // whole elapsed time; only the full hours and minutes are taken off.
  const double seconds = (clocks.monotonic() - d.zeit_clock0) - (hours * 3600.0 + minutes * 60.0);
  static const textio::Layout layout(
      R"(/, " CPU-time since program start:", I3, 2X, "hours", I5, 2X, "minutes", F7.2, 2X, "seconds")");
  textio::write(out, layout, {hours, minutes, seconds});
}

}  // namespace korva

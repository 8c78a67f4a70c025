// Report lines of the run as a whole: banner, date and elapsed-time lines, files and storage.
#include "report/run_report.h"

#include "textio/write.h"

namespace korva {

void write_banner(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(30X, "****  KORVA-99  ****", /, 22X, "KORVA-99 development team", /)");
  textio::write(out, layout, {});
}

// The arguments run from year to second, but the line shows day, month, year.
void write_date_and_time(int year, int month, int day, int hour, int minute, int second,
                         textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(31X, "Date: ", I2, " . ", I2, " . ", I2, /, 31X, "Time: ", I2, " . ", I2, " . ", I2)");
  // The remainder keeps the year within the two columns of I2: 1999 becomes 99 and 2005 becomes 5.
  textio::write(out, layout, {day, month, year % 100, hour, minute, second});
}

// The caller splits the time beforehand, as nothing is carried over here: 3725.5 seconds must
// arrive as 1, 2 and 5.5.
void write_elapsed_time(int hours, int minutes, double seconds, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, " CPU-time since program start:", I3, 2X, "hours", I5, 2X, "minutes", F7.2, 2X, "seconds")");
  textio::write(out, layout, {hours, minutes, seconds});
}

// The name is printed through A without a width, so its own length decides the columns used.
void write_file_not_opened(const std::string& name72, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, 5X, A, /, " there is no such file or directory, or the file is empty,", /,)"
      R"( " check your input!")");
  textio::write(out, layout, {name72});
}

void write_atom_arrays_failed(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " Dynamical array allocation failed", /, " Number of atoms is to large", /,)"
      R"( " Please contact the author of KORVA-xx!")");
  textio::write(out, layout, {});
}

// The product in the message is the number of steps: a range from 0 to 10 with zsw = 100 makes
// 1000 steps. A narrower psi range or a smaller zsw reduces it.
void write_scan_arrays_failed(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " Dynamical array allocation failed", /,)"
      R"( " Number of steps = (psie - psia)*zsw is to large", /,)"
      R"( " Please reduce the number of steps in your input file!")");
  textio::write(out, layout, {});
}

void write_threads_failed(const std::string& why, textio::OutputUnit& out) {
  // Written with put() instead of a Layout, so the line ends are spelled out; the two leading ones
  // set the message apart from the text before it.
  out.put("\n\n a thread of the run cannot be started (" + why + ")\n");
  out.put(" ask for fewer threads (threads= / --threads) or end other programs first\n");
}

}  // namespace korva

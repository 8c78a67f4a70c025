// Report lines of the run as a whole: banner, date and elapsed-time lines, files and storage.
#pragma once
#include <string>

#include "textio/units.h"

namespace korva {

void write_banner(textio::OutputUnit& out);
// Date and time lines (year with four digits; the report shows its last two).
void write_date_and_time(int year, int month, int day, int hour, int minute, int second,
                         textio::OutputUnit& out);
// " CPU-time since program start:" with hours, minutes and seconds.
void write_elapsed_time(int hours, int minutes, double seconds, textio::OutputUnit& out);
// A file of the run (72-character name) that cannot be opened.
void write_file_not_opened(const std::string& name72, textio::OutputUnit& out);
// The crystal arrays (or the structure-factor work space) cannot be had.
void write_atom_arrays_failed(textio::OutputUnit& out);
// The scan arrays cannot be had.
void write_scan_arrays_failed(textio::OutputUnit& out);
// A thread of the run cannot be started (`why`: the system's reason); the run ends.
void write_threads_failed(const std::string& why, textio::OutputUnit& out);

}  // namespace korva

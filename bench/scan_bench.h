// Benchmarks of the calculated scan and of the threads: the scan stage against a double-precision
// direct sum, and whole processes on every thread count up to the machine's cores.
#pragma once
#include <string>

namespace korva::bench {

// One engine run of the deck file on one thread, its scan beside a double-precision direct sum
// of the same events: event-steps, times, largest errors.
void report_scan_checks(const std::string& deck_file, const std::string& name = "");
// The same for a deck given as text.
void report_scan_check_text(const std::string& deck_text, const std::string& name);
// The deck as whole processes on every thread count up to the machine's cores (beyond 16 cores
// 1, 2, 3, the powers of two, 15 and the cores), `runs` paired rounds: wall time, speed-up, efficiency, CPU seconds,
// and whether the report and .cal are those of one thread.
void report_thread_scaling(const std::string& deck_file, int runs);
// The silicon full turn's window 59.9 to 60.1 at 100 steps per degree: the scan at every step
// beside the Python reading of the same events (bench/scan_reading.py), in double precision.
void report_psi60_window(const std::string& si222_full_deck);

}  // namespace korva::bench

// Whole runs of the program (separate processes): wall time, peak memory, threads, and the
// numpy reading of the same formulas, measured side by side.
#pragma once
#include <string>
#include <vector>

namespace korva::bench {

struct ProcessRun {
  bool ok = false;
  double seconds = 0;   // wall time
  double peak_mb = 0;   // peak resident memory, MB
  double cpu_seconds = 0;  // user and system time of the process (without /usr/bin/time's own when measured alone)
};

// How a run is measured: wall time and peak memory through /usr/bin/time (whose own start is in
// the time), or the wall time of the program alone (no peak).
enum class Measure { TimeAndPeak, TimeOnly };
// Runs a program with its arguments; measures wall time and peak resident memory.
ProcessRun run_process(const std::vector<std::string>& argv, const std::string& directory,
                       Measure measure = Measure::TimeAndPeak);

// The example deck (copied with its folder into a temporary folder) run by the program with
// `threads` threads, and the numpy reading of the same crystal; paired runs, medians printed.
void report_whole_runs(const std::string& deck_file, int pairs);
// Peak memory and time of a deck for 1, 2 and 3 threads; checks that the .cal files and the
// reports are equal byte for byte.
void report_threads(const std::string& deck_file, double goal_two_threads_s = 0);
// One run of a deck on all threads: wall time and peak memory beside a goal for the memory (MB).
void report_peak_memory(const std::string& deck_file, double goal_mb);

}  // namespace korva::bench

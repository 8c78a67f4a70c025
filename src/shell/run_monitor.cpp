// How a run is getting on: the progress the run reports and the stop the window asks for.
#include "shell/run_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korva::shell {

// Keeps the latest progress of a run under a mutex, so one thread can write it while another reads
// a copy, and turns such a copy into a percentage and a line of text. start() belongs before each
// run, or old progress and an old stop would carry over.
void RunMonitor::start() {
  const std::lock_guard lock(mutex_);
  progress_ = {};
  stop = false;
  started_ = std::chrono::steady_clock::now();
}

void RunMonitor::update(const api::Progress& progress) {
  const std::lock_guard lock(mutex_);
  progress_ = progress;
}

api::Progress RunMonitor::progress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

double RunMonitor::elapsed_seconds() const {
  const std::lock_guard lock(mutex_);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

namespace {
// A value that is not finite counts as nothing done; clamp alone would let NaN through.
double share(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }
}  // namespace

int progress_percent(const api::Progress& progress) {
  const int passes = std::max(progress.passes, 1);
  // Passes finished before the current one: pass 2 of 2 with search 1 and scan 0.5 gives 1, then
  // (1 + 0.75) / 2, shown as 88.
  const int done = std::clamp(progress.pass, 1, passes) - 1;
  const double pass = 0.5 * share(progress.search) + 0.5 * share(progress.scan);
  return static_cast<int>(std::lround(100.0 * (done + pass) / passes));
}

std::string progress_text(const api::Progress& progress, double seconds) {
  const long whole = std::lround(std::max(seconds, 0.0));
  char text[160];
  std::snprintf(text, sizeof text, "pass %d of %d - search %ld %% - scan %ld %% - %ld:%02ld", progress.pass,
                std::max(progress.passes, 1), std::lround(100 * share(progress.search)),
                std::lround(100 * share(progress.scan)), whole / 60, whole % 60);
  return text;
}

}  // namespace korva::shell

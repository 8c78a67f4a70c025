// How a run is getting on: the progress the run reports and the stop the window asks for.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "api/simulation.h"

namespace korva::shell {

// Shared by the run's worker thread (update) and the window (progress, stop).
class RunMonitor {
public:
  std::atomic<bool> stop{false};

  void start();  // clears the progress and the stop, and starts the clock
  void update(const api::Progress& progress);
  api::Progress progress() const;
  double elapsed_seconds() const;

private:
  mutable std::mutex mutex_;
  api::Progress progress_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// The share of the whole run done, 0..100: each pass counts alike, its search and its scan
// each for half of it.
int progress_percent(const api::Progress& progress);

// "pass 1 of 2 - search 40 % - scan 0 % - 0:12" (the elapsed time in minutes and seconds).
std::string progress_text(const api::Progress& progress, double seconds);

}  // namespace korva::shell

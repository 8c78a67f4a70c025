// The progress line of a run on a terminal's standard error.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

#include "api/simulation.h"

// Shows the engine's progress as one line that is rewritten in place, at most five times a
// second, and erased when the run ends. Shows nothing unless told that the stream is a terminal.
class ProgressLine {
public:
  ProgressLine(std::FILE* stream, bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(const korva::api::Progress& p);
  void erase();

  // The text of the line (without the carriage return), for tests.
  static std::string text(const korva::api::Progress& p, double seconds);

private:
  using Clock = std::chrono::steady_clock;
  std::FILE* stream_;
  bool enabled_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
  std::size_t shown_ = 0;  // width of the line on screen
};

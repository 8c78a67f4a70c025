// What a run found, as the interface gives it: an error that ended it, or a warning.
#pragma once
#include <string>
#include <vector>

#include "run/run_status.h"

namespace korva::api {

// One thing the run found (the report has the same).
struct Diagnostic {
  std::string code;  // what it is about, a word such as "deck-read", "primary-unreachable", "cell-symmetry"
  int item = 0;      // the deck item it is about (0: none)
  int line = 0;      // the deck line (0: none)
  std::string text;  // the message, its last line saying where and what was expected
  bool warning = false;  // a warning: the run went on
};

// The run layer's diagnostics as the interface gives them.
std::vector<Diagnostic> diagnostics_of(const korva::RunStatus& status);

}  // namespace korva::api

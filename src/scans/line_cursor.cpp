// Lines of a scan file with one line of step-back and line numbers.
#include "scans/line_cursor.h"

namespace korva::scans {

namespace {

bool has_text(const std::string& line) { return line.find_first_not_of(" \t") != std::string::npos; }

}  // namespace

bool LineCursor::next_line(std::string& line) {
  if (replay_) {
    replay_ = false;
  } else {
    if (!in_.next_line(last_)) {
      have_last_ = false;
      return false;
    }
    have_last_ = true;
  }
  ++number_;
  if (has_text(last_)) {
    ++text_lines_;
    last_text_line_ = number_;
  }
  line = last_;
  return true;
}

}  // namespace korva::scans

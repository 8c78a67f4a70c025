// Lines of a scan file with one line of step-back.
#include "scans/line_cursor.h"

namespace korva::scans {

bool LineCursor::next_line(std::string& line) {
  if (replay_) {
    replay_ = false;
    line = last_;
    return true;
  }
  if (!in_.next_line(last_)) {
    have_last_ = false;
    return false;
  }
  have_last_ = true;
  line = last_;
  return true;
}

}  // namespace korva::scans

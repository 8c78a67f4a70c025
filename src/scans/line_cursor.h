// Lines of a scan file with one line of step-back, so that a block is re-read from its first line.
#pragma once
#include <string>

#include "textio/units.h"

namespace korva::scans {

class LineCursor : public textio::InputSource {
public:
  explicit LineCursor(textio::InputSource& in) : in_(in) {}
  bool next_line(std::string& line) override;
  // The line last handed out is handed out again by the next call.
  void step_back() { replay_ = have_last_; }

private:
  textio::InputSource& in_;
  std::string last_;
  bool have_last_ = false;
  bool replay_ = false;
};

}  // namespace korva::scans

// Lines of a scan file with one line of step-back and the number of the line last handed out.
#pragma once
#include <cstdint>
#include <string>

#include "textio/units.h"

namespace korva::scans {

class LineCursor : public textio::InputSource {
public:
  explicit LineCursor(textio::InputSource& in) : in_(in) {}
  bool next_line(std::string& line) override;
  // The line last handed out is handed out again by the next call.
  void step_back() {
    if (!have_last_ || replay_) return;
    replay_ = true;
    --number_;
  }
  // Number (1-based) of the line last handed out; 0 before the first.
  std::int32_t line_number() const { return number_; }
  // Lines with text other than blanks handed out so far (a line handed out again counts again).
  std::int32_t text_lines() const { return text_lines_; }
  // Number of the last line with text other than blanks handed out; 0 before the first.
  std::int32_t last_text_line() const { return last_text_line_; }

private:
  textio::InputSource& in_;
  std::string last_;
  bool have_last_ = false;
  bool replay_ = false;
  std::int32_t number_ = 0;
  std::int32_t text_lines_ = 0;
  std::int32_t last_text_line_ = 0;
};

}  // namespace korva::scans

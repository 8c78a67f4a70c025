// The records of a polyline on the page: "x y m" at the first point, then lines of "x y l"
// groups, then "st".
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace korva::plot {

// Appends the records of a polyline to a text point by point, as the output statements
// (Fw.1, Fw.1, " m") and per_line(Fw.1, Fw.1, " l") write them: the first point moves, the
// further points (all points when repeat_first) draw; finish() ends the last line and adds "st".
class PolylineText {
public:
  PolylineText(std::string& text, int width, int per_line, bool repeat_first)
      : text_(&text), width_(width), per_line_(per_line), repeat_first_(repeat_first) {}
  // A page point, already mapped (both numbers).
  void add(float px, float py);
  void finish();

private:
  std::string* text_;
  int width_, per_line_;
  bool repeat_first_;
  bool started_ = false;
  int in_line_ = 0;  // "l" groups on the current line

  void put_point(float px, float py, std::string_view op);
};

// The whole text of the polyline through the page points px, py (already mapped, all numbers).
std::string polyline_text(std::span<const float> px, std::span<const float> py, int width, int per_line,
                          bool repeat_first);

}  // namespace korva::plot

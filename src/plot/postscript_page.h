// Free-form drawing of a landscape PostScript page in centimetres (the map and fit pages):
// lines, boxes, polylines, dots and text, aligned by the widths PostScript measures.
#pragma once
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"

namespace korva::plot {

struct Rgb {
  float r, g, b;  // 0..1
};

// A piece of text in one font: size in points, rise of its baseline in points (sub- and
// superscripts).
struct TextRun {
  std::string text;
  std::string font = "Helvetica";
  float size = 10;
  float rise = 0;
};

class PostScriptPage {
public:
  explicit PostScriptPage(textio::OutputUnit& out) : out_(out) {}
  // The first lines of the page: header, title comment and the landscape turn.
  void begin(std::string_view title);
  void raw(std::string_view text);
  void colour(Rgb c);
  void width(float pt);
  // Dash pattern in points ("[on off] 0 setdash"); an empty pattern draws solid lines.
  void dash(std::string_view pattern);
  void line(float x0, float y0, float x1, float y1);
  // The rectangle as a path, then op: "fill", "stroke" or "clip newpath".
  void box(float x0, float y0, float x1, float y1, const char* op);
  // A stroked line through the points (cm); points that are not numbers break the line.
  void polyline(std::span<const float> x, std::span<const float> y);
  // Filled circles of radius r (cm) at the points (cm); points that are not numbers are left out.
  void dots(std::span<const float> x, std::span<const float> y, float r);
  void font(std::string_view name, float size_pt);
  // Text at (x, y) cm in the current font. align: 0 left, 1 centre, 2 right.
  void text(float x, float y, std::string_view s, int align = 0, float angle = 0);
  // Text of several fonts, aligned as a whole (needs begin()).
  void runs(float x, float y, const std::vector<TextRun>& runs, int align = 0, float angle = 0);
  // One line made by snprintf (at most 511 characters).
  template <class... A>
  void printf_line(const char* format, A... a) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, a...);
    raw(buf);
  }

private:
  textio::OutputUnit& out_;
};

// The text between "(" and ")" of a PostScript string: backslash and both parentheses escaped,
// bytes from 128 up as octal escapes (\261 is the plus-minus sign of the Symbol font).
std::string postscript_escaped(std::string_view s);

// A step of 1, 2 or 5 times a power of ten giving at most max_ticks intervals over the span
// (1 when the span is not a positive number).
double nice_step(double span, int max_ticks);

// The value at a tick of step `step`, with as many decimals as the step needs ("-0" shown as 0).
std::string tick_text(double value, double step);

}  // namespace korva::plot

// Page units of the plotter: centimetres to PostScript points, kept inside their record fields.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace korva::plot {

// Points per centimetre on the page (the 32-bit float nearest to 28.34645).
inline constexpr float kPointsPerCm = 28.34645f;

// A fixed-point field Fw.d (or Iw with decimals 0) of a page record. A field that follows a
// blank, or starts its record, may fill all w columns; one that follows a number or a letter
// ("l" of a polyline group) must keep a blank in front, or the two would read as one token.
struct PageField {
  int width;
  int decimals;
  bool after_blank;
};
inline constexpr PageField kCoord8{8, 1, false};  // F8.1 coordinates
inline constexpr PageField kCoord6{6, 1, false};  // F6.1 coordinates
inline constexpr PageField kExtent6{6, 1, true};  // F6.1 sides of a frame, after a blank
inline constexpr PageField kShift10{10, 2, false};  // F10.2 translation

// The whole numbers a field shows without asterisks.
struct FieldRange {
  float lowest, highest;
  // The value limited to the range (±Inf included); NaN stays NaN.
  float fit(float value) const { return std::isnan(value) ? value : std::clamp(value, lowest, highest); }
};
FieldRange field_range(PageField field);

// The value limited to the whole numbers the field shows without asterisks (±Inf included);
// NaN stays NaN, and the caller leaves that point out.
float fit_field(float value, PageField field);
// A length in cm as points (times kPointsPerCm in 32-bit floats), limited to the field.
float page_points(float cm, PageField field);
// Text to stand between "(" and ")" of a PostScript string: backslashes and unpaired
// parentheses are escaped, everything else (paired parentheses too) stays as it is.
std::string postscript_string(std::string_view text);

}  // namespace korva::plot

// Page units of the plotter: centimetres to PostScript points, kept inside their record fields.
#include "plot/page_units.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korva::plot {

namespace {

float power_of_ten(int n) {
  float p = 1.0f;
  for (int i = 0; i < n; ++i) p *= 10.0f;
  return p;
}

}  // namespace

FieldRange field_range(PageField field) {
  // Columns left for the integer digits of a positive value; a negative one spends one on "-".
  int digits = field.width - (field.decimals > 0 ? field.decimals + 1 : 0) - (field.after_blank ? 0 : 1);
  return {-(power_of_ten(digits - 1) - 1.0f), power_of_ten(digits) - 1.0f};
}

float fit_field(float value, PageField field) { return field_range(field).fit(value); }

float page_points(float cm, PageField field) { return fit_field(cm * kPointsPerCm, field); }

std::string postscript_string(std::string_view text) {
  std::vector<bool> unpaired(text.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      open.push_back(i);
    } else if (text[i] == ')') {
      if (open.empty())
        unpaired[i] = true;
      else
        open.pop_back();
    }
  }
  for (std::size_t i : open) unpaired[i] = true;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' || unpaired[i])
      out += '\\';
    out += text[i];
  }
  return out;
}

}  // namespace korva::plot

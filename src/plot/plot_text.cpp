// The text primitives of the plotter: texts, numbers, the axis and the diagram legend.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "plot/plotter.h"
#include "plot/postscript_records.h"
#include "textio/read.h"

namespace korva::plot {

namespace {

// Largest turn of a text in degrees: the angle and its negation both fit F7.2 after a blank.
constexpr float kLargestTurn = 999.0f;

const textio::Layout& short_move() {
  static const textio::Layout layout(R"(F6.1, F6.1, " m")");
  return layout;
}

// 10 to the integer power n (n may be negative), in 32-bit floats.
float power_of_ten(int n) {
  float p = 1.0f;
  for (int i = 0; i < std::abs(n); ++i) p *= 10.0f;
  return n < 0 ? 1.0f / p : p;
}

// Number of decimal digits of k (0 has one).
int decimal_digits(std::int32_t k) {
  int count = 1;
  for (std::int32_t rest = k / 10; rest != 0; rest /= 10) ++count;
  return count;
}

// The layout "(", <field>, ") s" of a number.
textio::Layout number_layout(const std::string& field) { return textio::Layout(R"("(", )" + field + R"(, ") s")"); }

}  // namespace

void Plotter::symbol(float x, float y, float /*height*/, std::string_view text, float angle, int nchar) {
  static const textio::Layout move(R"(F8.1, F8.1, " m")");
  static const textio::Layout turn(R"(" ", F7.2, " rotate")");
  if (ended_ || !put_point(move, x, y, kCoord8))
    return;
  const bool turned = angle > 0.0f;
  const float degrees = std::min(angle, kLargestTurn);
  if (turned)
    put(turn, {degrees});
  put_shown(textio::fixed_text(text, static_cast<std::size_t>(std::clamp(nchar, 0, kSymbolMaxChars))));
  if (turned) {
    put_point(short_move(), x, y, kCoord6);
    put(turn, {-degrees});
  }
}

void Plotter::number(float x, float y, float /*height*/, float value, float /*angle*/, int ndec) {
  if (ended_ || !put_point(short_move(), x, y, kCoord6))
    return;
  if (ndec >= 1) {
    const int w = ndec / 10;
    const int d = ndec % 10;
    if (w < 1 || w > 9)
      return;  // not a field code: the move stays without a text
    if (value > power_of_ten(w - d)) {
      messages_.push_back(PlotMessage::NumberTooLarge);
      return;
    }
    put(number_layout("F" + std::to_string(w) + "." + std::to_string(d)), {value});
    return;
  }
  // Nearest integer, halves away from zero; one that no 32-bit integer holds is too large.
  const float nearest = std::round(value);
  if (!(nearest >= -2147483648.0f && nearest < 2147483648.0f)) {
    messages_.push_back(PlotMessage::NumberTooLarge);
    return;
  }
  const auto k = static_cast<std::int32_t>(nearest);
  put(number_layout("I" + std::to_string(decimal_digits(k) + 1)), {k});
}

void Plotter::axis(float x, float y, std::string_view label, int nlabel, float length, float /*angle*/,
                   float first, float step) {
  static const textio::Layout axis_line(R"(F6.1, F6.1, " m ", F6.1, F6.1, " l st ", F6.1, F6.1, " m ")");
  static const textio::Layout tick_end(R"(F6.1, F6.1, " l st ")");
  if (ended_)
    return;
  const float ends[] = {
      page_points(x, kCoord6),          page_points(y, kCoord6),
      page_points(x + length, kCoord6), page_points(y, kCoord6),
      page_points(x + length / 2.0f - 0.5f, kCoord6), page_points(y - 1.5f, kCoord6)};
  if (std::none_of(std::begin(ends), std::end(ends), [](float v) { return std::isnan(v); })) {
    put(axis_line, {ends[0], ends[1], ends[2], ends[3], ends[4], ends[5]});
    const long long chars = std::min<long long>(std::llabs(nlabel), kAxisLabelMaxChars);
    put_shown(textio::fixed_text(label, static_cast<std::size_t>(chars)));
  }
  put_padded(kAxisFont, kFontRecordWidth);
  for (int i = 0; i <= 20; ++i) {
    const float fi = static_cast<float>(i);
    const float xt = x + fi;
    // A tick whose bottom is not a number is left out with its top.
    if (!std::isnan(page_points(y - 0.3f, kCoord6)) && put_point(short_move(), xt, y, kCoord6))
      put_point(tick_end, xt, y - 0.3f, kCoord6);
    if (i % 5 == 0)
      number(x + fi - 0.95f, y - 0.8f, 0.4f, first + step * fi, 0.0f, 72);
  }
}

void Plotter::symbo1(int nplot, int nall, float drumin) {
  if (ended_)
    return;
  put_padded(kLegendFont, kFontRecordWidth);
  put_point(short_move(), 22.0f, 3.9f, kCoord6);
  if (nplot == nall) {
    put_text(kAllEvents);
  } else if (nplot < 1) {
    put_text(kNoEvents);
  } else {
    put_text(kEventsAbove);
    number(26.0f, 3.9f, 0.2f, drumin, 0.0f, 92);
  }
  put_point(short_move(), 22.0f, 3.3f, kCoord6);
  put_text(kArePlotted);
  put_point(short_move(), 22.0f, 2.7f, kCoord6);
  put_padded(kGreekFont, kFontRecordWidth);
  put_text(kPsiLambda);
  put_padded(kLegendFont, kFontRecordWidth);
  put_text(kDiagram);
}

}  // namespace korva::plot

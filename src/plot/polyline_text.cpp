// The records of a polyline on the page, written field by field.
#include "plot/polyline_text.h"

#include <algorithm>

#include "textio/write.h"

namespace korva::plot {

void PolylineText::put_point(float px, float py, std::string_view op) {
  textio::append_fixed(*text_, px, width_, 1);
  textio::append_fixed(*text_, py, width_, 1);
  *text_ += op;
}

void PolylineText::add(float px, float py) {
  if (!started_) {
    started_ = true;
    put_point(px, py, " m\n");
    if (!repeat_first_)
      return;
  }
  put_point(px, py, " l");
  if (++in_line_ == per_line_) {
    *text_ += '\n';
    in_line_ = 0;
  }
}

void PolylineText::finish() {
  if (in_line_ > 0)
    *text_ += '\n';
  in_line_ = 0;
  *text_ += "st\n";
}

std::string polyline_text(std::span<const float> px, std::span<const float> py, int width, int per_line,
                          bool repeat_first) {
  const std::size_t n = std::min(px.size(), py.size());
  std::string text;
  text.reserve(n * (2 * static_cast<std::size_t>(width) + 3) + 32);
  PolylineText polyline(text, width, per_line, repeat_first);
  for (std::size_t i = 0; i < n; ++i) polyline.add(px[i], py[i]);
  polyline.finish();
  return text;
}

}  // namespace korva::plot

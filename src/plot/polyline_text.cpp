// The records of a polyline on the page, written field by field.
#include "plot/polyline_text.h"

#include <algorithm>

#include "textio/write.h"

namespace korva::plot {

std::string polyline_text(std::span<const float> px, std::span<const float> py, int width, int per_line,
                          bool repeat_first) {
  const std::size_t n = std::min(px.size(), py.size());
  std::string text;
  text.reserve(n * (2 * static_cast<std::size_t>(width) + 3) + 32);
  auto put_point = [&](std::size_t i, const char* op) {
    textio::append_fixed(text, px[i], width, 1);
    textio::append_fixed(text, py[i], width, 1);
    text += op;
  };
  if (n > 0) {
    put_point(0, " m\n");
    int in_line = 0;
    for (std::size_t i = repeat_first ? 0 : 1; i < n; ++i) {
      put_point(i, " l");
      if (++in_line == per_line) {
        text += '\n';
        in_line = 0;
      }
    }
    if (in_line > 0) text += '\n';
  }
  text += "st\n";
  return text;
}

}  // namespace korva::plot

// The records of a polyline on the page, written field by field.
#include "plot/polyline_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "textio/write.h"

namespace korva::plot {

char* FieldMemo::put(char* out, float value, int width) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Neighbouring values in neighbouring entries: the y values of the diagram's steps (70.9 to
  // 127.6 points, 0.057 apart, 7500 float steps) each get one of their own, taken in order.
  Entry& e = entries_[(bits >> 12) % entries_.size()];
  if (e.width != width || e.bits != bits) {
    std::memset(e.text, ' ', kWidest);
    textio::put_fixed(e.text, value, width, 1);
    e.bits = bits;
    e.width = width;
  }
  std::memcpy(out, e.text, kWidest);
  return out + width;
}

// The operator, length 2 or 3, is copied as 4 characters (the room allows for them).
void PolylineText::put_point(float px, float py, const char (&op)[5], std::size_t length) {
  out_ = textio::put_fixed(out_, px, width_, 1);
  out_ = memo_ ? memo_->put(out_, py, width_) : textio::put_fixed(out_, py, width_, 1);
  std::memcpy(out_, op, 4);
  out_ += length;
}

void PolylineText::add(float px, float py) {
  if (!started_) {
    started_ = true;
    put_point(px, py, " m\n ", 3);
    if (!repeat_first_)
      return;
  }
  put_point(px, py, " l\n ", 2);
  if (++in_line_ == per_line_) {
    *out_++ = '\n';
    in_line_ = 0;
  }
}

char* PolylineText::finish() {
  if (in_line_ > 0)
    *out_++ = '\n';
  in_line_ = 0;
  std::memcpy(out_, "st\n", 3);
  return out_ + 3;
}

std::string polyline_text(std::span<const float> px, std::span<const float> py, int width, int per_line,
                          bool repeat_first, FieldMemo* memo) {
  const std::size_t n = std::min(px.size(), py.size());
  std::string text(PolylineText::room(n, width), ' ');
  PolylineText polyline(text.data(), width, per_line, repeat_first, memo);
  for (std::size_t i = 0; i < n; ++i) polyline.add(px[i], py[i]);
  text.resize(static_cast<std::size_t>(polyline.finish() - text.data()));
  return text;
}

}  // namespace korva::plot

// The records of a polyline on the page: "x y m" at the first point, then lines of "x y l"
// groups, then "st".
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korva::plot {

// The F fields (one decimal, 8 columns at most) of the y values written lately: the rows of the
// psi-lambda diagram share their wavelength steps, so nearly every y field of a row has been
// written before. A field is looked up by the value's bits and the width, and is the same text
// whether it is found or made.
class FieldMemo {
public:
  static constexpr int kWidest = 8;
  // The field of value in `width` (1 to kWidest) columns at out; stores kWidest characters, the
  // field's first. Returns out + width.
  char* put(char* out, float value, int width);

private:
  struct Entry {
    std::uint32_t bits = 0;
    int width = 0;  // 0: empty
    char text[kWidest] = {};
  };
  std::array<Entry, 2048> entries_{};
};

// Writes the records of a polyline point by point into a buffer with room for them (see room),
// as the output statements (Fw.1, Fw.1, " m") and per_line(Fw.1, Fw.1, " l") write them: the
// first point moves, the further points (all points when repeat_first) draw; finish() ends the
// last line, adds "st" and returns the end of the records. With a memo the y fields are taken
// from it.
class PolylineText {
public:
  PolylineText(char* out, int width, int per_line, bool repeat_first, FieldMemo* memo = nullptr)
      : out_(out), width_(width), per_line_(per_line), repeat_first_(repeat_first),
        memo_(width >= 1 && width <= FieldMemo::kWidest ? memo : nullptr) {}
  // Characters that the records of `points` points take at most in fields of `width`, and a
  // few more that the writing may store beyond its end.
  static std::size_t room(std::size_t points, int width) {
    return (points + 1) * (2 * static_cast<std::size_t>(width) + 3) + 3 + FieldMemo::kWidest;
  }
  // A page point, already mapped (both numbers).
  void add(float px, float py);
  char* finish();

private:
  char* out_;
  int width_, per_line_;
  bool repeat_first_;
  FieldMemo* memo_;
  bool started_ = false;
  int in_line_ = 0;  // "l" groups on the current line

  void put_point(float px, float py, const char (&op)[5], std::size_t length);
};

// The whole text of the polyline through the page points px, py (already mapped, all numbers).
std::string polyline_text(std::span<const float> px, std::span<const float> py, int width, int per_line,
                          bool repeat_first, FieldMemo* memo = nullptr);

}  // namespace korva::plot

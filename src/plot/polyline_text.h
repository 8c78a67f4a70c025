// The records of a polyline on the page: "x y m" at the first point, then lines of "x y l"
// groups, then "st".
#pragma once
#include <span>
#include <string>

namespace korva::plot {

// Page points px, py (already mapped, all numbers) as the output statements
// (Fw.1, Fw.1, " m") and per_line(Fw.1, Fw.1, " l") write them, then "st": the first point
// moves, the further points (all points when repeat_first) draw.
std::string polyline_text(std::span<const float> px, std::span<const float> py, int width, int per_line,
                          bool repeat_first);

}  // namespace korva::plot

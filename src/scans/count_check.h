// Which counts a reader may store: finite, not negative and below a bound no detector reaches.
#pragma once
#include <cmath>
#include <string>

namespace korva::scans {

// Largest count (or count rate) a reader accepts; far above any detector, far below the
// marker kNoValue of a step without a value.
constexpr double kLargestCount = 1.0e15;

// A count a reader may use.
inline bool possible_count(double v) { return std::isfinite(v) && v >= 0.0 && v <= kLargestCount; }

// A value other than a count (psi, theta, a time) that the reader may use.
inline bool finite_value(double v) { return std::isfinite(v); }

// The refused value as the warning shows it ("-1e+30", "nan").
std::string refused_value_text(double v);

}  // namespace korva::scans

// Checks of numeric command-line options with short messages ("must be at least 1, not 0").
#pragma once
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

namespace korva {

// A number as an option message shows it.
inline std::string option_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The option's text as a finite number, or the message saying what it is not.
inline std::string finite_number(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0') return "must be a number, not '" + text + "'";
  if (!std::isfinite(value) || errno == ERANGE) return "must be a finite number, not '" + text + "'";
  return {};
}

// A finite number of at least `least` (above it when `strictly`).
inline CLI::Validator finite_from(double least, bool strictly = false) {
  const std::string bound = option_number(least);
  return CLI::Validator(
      [least, strictly, bound](std::string& text) -> std::string {
        double v = 0;
        std::string problem = finite_number(text, v);
        if (!problem.empty()) return problem;
        if (strictly && !(v > least)) return "must be above " + bound + ", not " + text;
        if (!strictly && !(v >= least)) return "must be at least " + bound + ", not " + text;
        return {};
      },
      strictly ? "NUMBER > " + bound : "NUMBER >= " + bound);
}

// A whole number from `least` to `most`.
inline CLI::Validator whole_within(long least, long most) {
  return CLI::Validator(
      [least, most](std::string& text) -> std::string {
        double v = 0;
        std::string problem = finite_number(text, v);
        if (!problem.empty() || v != std::floor(v) || v < double(least) || v > double(most))
          return "must be a whole number from " + std::to_string(least) + " to " + std::to_string(most) + ", not '" +
                 text + "'";
        return {};
      },
      "INT in " + std::to_string(least) + ".." + std::to_string(most));
}

}  // namespace korva

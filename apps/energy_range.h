// The FROM:TO:STEP ranges of the command line (energies in keV, azimuths in degrees).
#pragma once
#include <array>
#include <optional>
#include <sstream>
#include <string>

namespace korva {

// Three numbers separated by colons, nothing else; none when the text is not that.
inline std::optional<std::array<double, 3>> colon_range(const std::string& text) {
  std::array<double, 3> v{};
  std::istringstream in(text);
  std::string part;
  for (int i = 0; i < 3; ++i) {
    if (!std::getline(in, part, ':')) return std::nullopt;
    try {
      std::size_t used = 0;
      v[i] = std::stod(part, &used);
      if (used != part.size()) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (std::getline(in, part)) return std::nullopt;
  return v;
}

}  // namespace korva

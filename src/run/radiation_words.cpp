// The words a radiation line (item 4) may hold after its values: xraylib, incident=, dispersion-at=.
#include "run/radiation_words.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korva {

namespace {

constexpr std::string_view kXraylib = "xraylib";
constexpr std::string_view kIncident = "incident=";
constexpr std::string_view kDispersionAt = "dispersion-at=";

bool separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

bool starts_with_nocase(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != prefix[i]) return false;
  return true;
}

std::optional<double> number_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string shortest(double v) {
  char buf[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtof(buf, nullptr) == static_cast<float>(v)) break;
  }
  return buf;
}

}  // namespace

RadiationWords radiation_words(std::string_view item4) {
  RadiationWords w;
  w.values = std::string(item4);
  std::size_t i = 0;
  while (i < item4.size()) {
    while (i < item4.size() && separator(item4[i])) ++i;
    std::size_t j = i;
    while (j < item4.size() && !separator(item4[j])) ++j;
    const std::string_view word = item4.substr(i, j - i);
    bool taken = false;
    if (word.size() == kXraylib.size() && starts_with_nocase(word, kXraylib)) {
      w.xraylib = taken = true;
    } else if (starts_with_nocase(word, kIncident)) {
      taken = true;
      const auto v = number_of(word.substr(kIncident.size()));
      if (v && *v > 0 && *v <= kMaxIncidentPerMm2) {
        w.incident = *v;
      } else if (w.bad_word.empty()) {
        w.bad_word = std::string(word);
        w.bad_rule = "the incident intensity must be a number above 0 and at most 1E20 counts per mm^2 and second";
      }
    } else if (starts_with_nocase(word, kDispersionAt)) {
      taken = true;
      const auto v = number_of(word.substr(kDispersionAt.size()));
      if (v && *v > 0 && *v < 100) {
        w.dispersion_at = *v;
      } else if (w.bad_word.empty()) {
        w.bad_word = std::string(word);
        w.bad_rule = "the wavelength of f', f'' must be a number above 0 and below 100 Angstrom";
      }
    }
    if (taken) w.values.replace(i, j - i, j - i, ' ');
    i = j;
  }
  return w;
}

std::string incident_word(double per_mm2) { return std::string(kIncident) + shortest(per_mm2); }
std::string dispersion_at_word(double angstrom) { return std::string(kDispersionAt) + shortest(angstrom); }

}  // namespace korva

// The words a radiation line (item 4) may hold after its values: xraylib, incident=, dispersion-at=.
#include "run/radiation_words.h"

#include <cmath>

#include "run/deck_words.h"

namespace korva {

namespace {

constexpr std::string_view kXraylib = "xraylib";
constexpr std::string_view kIncident = "incident=";
constexpr std::string_view kDispersionAt = "dispersion-at=";

}  // namespace

// Picks the known words out of the item and leaves everything else in values. When a word is
// repeated, the last value that reads wins, while of several bad words only the first is reported.
RadiationWords radiation_words(std::string_view item4) {
  RadiationWords w;
  w.values = std::string(item4);
  each_word(item4, [&](std::string_view word, std::size_t i, std::size_t j) {
    bool taken = false;
    // The size test makes this a match of the whole word; the prefix test alone would also take
    // "xraylib2".
    if (word.size() == kXraylib.size() && starts_with_nocase(word, kXraylib)) {
      w.xraylib = taken = true;
    } else if (starts_with_nocase(word, kIncident)) {
      // Set before the value is checked, so a word with a bad value is blanked out too and cannot
      // upset the reading of the values.
      taken = true;
      const auto v = finite_number(word.substr(kIncident.size()));
      if (v && *v > 0 && *v <= kMaxIncidentPerMm2) {
        w.incident = *v;
      } else if (w.bad_word.empty()) {
        w.bad_word = std::string(word);
        w.bad_rule = "the incident intensity must be a number above 0 and at most 1E20 counts per mm^2 and second";
      }
    } else if (starts_with_nocase(word, kDispersionAt)) {
      taken = true;
      const auto v = finite_number(word.substr(kDispersionAt.size()));
      if (v && *v > 0 && *v < 100) {
        w.dispersion_at = *v;
      } else if (w.bad_word.empty()) {
        w.bad_word = std::string(word);
        w.bad_rule = "the wavelength of f', f'' must be a number above 0 and below 100 Angstrom";
      }
    }
    // Replacing by equally many blanks keeps the offsets i and j of later words valid.
    if (taken) w.values.replace(i, j - i, j - i, ' ');
  });
  return w;
}

std::string incident_word(double per_mm2) { return std::string(kIncident) + shortest_float_text(per_mm2); }
std::string dispersion_at_word(double angstrom) { return std::string(kDispersionAt) + shortest_float_text(angstrom); }

}  // namespace korva

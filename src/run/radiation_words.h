// The words a radiation line (item 4) may hold after its values: xraylib, incident=, dispersion-at=.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korva {

// Largest incident intensity a deck may give, counts per mm^2 and second (keeps every
// intensity of a run inside 32-bit floats).
inline constexpr double kMaxIncidentPerMm2 = 1.0e20;

// The item's words and the text of its values with the words blanked out (same width, so
// that the tube name in the first two columns stays where it is).
struct RadiationWords {
  std::string values;                    // item 4 without its words
  bool xraylib = false;                  // "xraylib": f', f'' and absorption from xraylib
  std::optional<double> incident;        // "incident=I0": counts per mm^2 and second
  std::optional<double> dispersion_at;   // "dispersion-at=LAMBDA": the wavelength (Angstrom)
                                         // the tabulated f', f'' of item 8 belong to
  std::string bad_word;                  // a word with a value that does not read (or is
                                         // out of range), when there is one
  std::string bad_rule;                  // what that value must be
};

RadiationWords radiation_words(std::string_view item4);

// The word texts, as the deck writes them.
std::string incident_word(double per_mm2);
std::string dispersion_at_word(double angstrom);

}  // namespace korva

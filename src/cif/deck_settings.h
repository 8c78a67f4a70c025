// What the user chooses for the deck beside the crystal: radiation, scan and reflection.
#pragma once
#include <array>
#include <optional>
#include <string>

namespace korva::cif {

// Deck item 4 and the beam defaults that go with it.
struct RadiationChoice {
  std::string line;     // item 4 as written: "Cu", "1 0.5612 5.43 1 1 1 58.19", ...
  bool tube = false;    // Cu, Mo or Ag: the program takes f' and f'' from its table
  bool synchrotron = false;
  double wavelength = 0;  // Angstrom, the shortest of the line
};

// Parses the --radiation value: Cu, Mo, Ag, a wavelength in Angstrom, or
// sync:LAMBDA:AMONO:H,K,L:FMONO. Nothing when the text is none of these.
std::optional<RadiationChoice> parse_radiation(const std::string& text);

// Where the deck's f', f'' come from: xraylib at the wavelength (the word xraylib on item 4),
// the built-in tables (a tube's own column; for another wavelength the nearest tube line's,
// marked with that line's wavelength), or none (0).
enum class DispersionSource { Automatic, Xraylib, Tables, None };

// "xraylib", "tables", "none" or "" (Automatic: the tables for a tube, else xraylib); nothing
// for another text.
std::optional<DispersionSource> parse_dispersion(const std::string& text);

// Events weaker than this fraction of the strongest event in the psi range are not listed.
inline constexpr double kDefaultRelativeThreshold = 0.05;

struct DeckSettings {
  std::array<int, 3> hkl{};                   // primary reflection
  RadiationChoice radiation = *parse_radiation("Cu");
  double psi_from = -180, psi_to = 180;        // degrees: the whole turn
  double steps_per_degree = 50;
  // The listing threshold (item 6's drumin): a fraction of the strongest event in the psi
  // range, which the run finds (the word relative), or counts per second.
  double threshold = kDefaultRelativeThreshold;
  bool relative_threshold = true;
  std::string page_name;                       // deck item 2
  DispersionSource dispersion = DispersionSource::Automatic;
};

}  // namespace korva::cif

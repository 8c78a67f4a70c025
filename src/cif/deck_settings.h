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

struct DeckSettings {
  std::array<int, 3> hkl{};                   // primary reflection
  RadiationChoice radiation = *parse_radiation("Cu");
  double psi_from = -180, psi_to = 180;        // degrees: the whole turn
  double steps_per_degree = 50;
  double threshold = 1.0;                      // counts per second of a listed event
  std::string page_name;                       // deck item 2
};

}  // namespace korva::cif

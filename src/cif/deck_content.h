// An input deck made from a CIF, item by item, and its text.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "cif/deck_settings.h"
#include "cif/deck_symmetry.h"

namespace korva::cif {

struct DeckAtom {
  std::string label;                // the CIF's site label, for messages
  int table = 1;                    // 1-based scattering-table number
  double site_factor = 1;
  std::array<double, 3> xyz{};      // fractional, in the deck's origin
  std::array<double, 6> betas{};    // b11 b22 b33 b12 b13 b23
};

struct DeckContent {
  std::string title;                // item 1, at most 80 characters
  std::string page_name;            // item 2
  std::array<double, 6> cell{};     // item 3: Angstrom, degrees
  RadiationChoice radiation;        // item 4
  std::array<double, 5> beam{};     // item 5: diverp, divers (degrees), rkugel, radius (um), eta
  double psia = 0, psie = 0, steps_per_degree = 0, threshold = 0;  // item 6
  bool relative_threshold = false;  // item 6 ends with the word relative: threshold is a fraction
  DeckSymmetry symmetry;            // items 7, 7a, 7b
  std::vector<std::string> tables;  // item 8: table names
  // f', f'' written on the table lines (electrons), one pair per table; empty: none written
  // (0, or the tube's table when the radiation is a tube).
  std::vector<std::array<double, 2>> dispersion;
  std::vector<DeckAtom> atoms;      // item 9, centring copies of the explicit form included
  std::array<int, 3> hkl{};         // item 10
};

// The deck's text, one item after the other; every value the program reads is written.
std::string deck_text(const DeckContent& deck);

}  // namespace korva::cif

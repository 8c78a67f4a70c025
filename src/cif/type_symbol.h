// The element and charge of a CIF type symbol ("Fe3+", "O2-", "Na+") or atom label ("Fe1").
#pragma once
#include <optional>
#include <string>

namespace korva::cif {

struct TypeSymbol {
  std::string element;  // "Fe"; "D" for deuterium
  int z = 0;            // atomic number (deuterium: 1)
  int charge = 0;
};

// The element is the longest of the one or two leading letters that names one; the charge
// is a count and a sign right behind it ("3+", "+3", "+"). Nothing when no element fits.
std::optional<TypeSymbol> parse_type_symbol(const std::string& symbol);

}  // namespace korva::cif

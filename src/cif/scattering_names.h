// The name of the built-in scattering-factor table for an element and charge.
#pragma once
#include <optional>
#include <string>

namespace korva::cif {

struct TableName {
  std::string name;     // as written in the deck, "Fe3+", "Siv"
  bool charge_dropped;  // the ion has no table; the neutral atom's is taken
};

// The ion's table when the built-in table has it, else the neutral atom's (silicon: "Siv";
// deuterium: "H"); nothing when the element has no table at all.
std::optional<TableName> table_name_for(const std::string& element, int charge);

// "Fe3+", "O2-", "Na1+": the ion's symbol as the built-in table writes it.
std::string ion_symbol(const std::string& element, int charge);

}  // namespace korva::cif

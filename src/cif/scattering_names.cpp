// The name of the built-in scattering-factor table for an element and charge.
#include "cif/scattering_names.h"

#include <cstdlib>

#include "crystal/scattering.h"

namespace korva::cif {

namespace {

// The neutral atom's name in the table where it differs from the element symbol.
std::string neutral_name(const std::string& element) {
  if (element == "Si") return "Siv";  // "Siva" is valence silicon
  if (element == "D") return "H";
  return element;
}

bool in_table(const std::string& name) {
  return name.size() <= 4 && scattering_table_for(symbol4(name), "dl").has_value();
}

}  // namespace

std::string ion_symbol(const std::string& element, int charge) {
  if (charge == 0) return element;
  return element + std::to_string(std::abs(charge)) + (charge > 0 ? "+" : "-");
}

std::optional<TableName> table_name_for(const std::string& element, int charge) {
  const std::string base = element == "D" ? "H" : element;
  if (charge != 0 && in_table(ion_symbol(base, charge))) return TableName{ion_symbol(base, charge), false};
  const std::string neutral = neutral_name(element);
  if (!in_table(neutral)) return std::nullopt;
  return TableName{neutral, charge != 0};
}

}  // namespace korva::cif

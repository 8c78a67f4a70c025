// Looking up CIF items by name in either spelling, and the text and numbers of their values.
#include "cif/cif_items.h"

#include <gemmi/numb.hpp>

namespace korva::cif {

ItemValues item_values(gemmi::cif::Block& block, const std::string& category,
                       const std::string& attribute) {
  ItemValues v;
  v.tag = category + "_" + attribute;
  for (const std::string& tag : {v.tag, category + "." + attribute}) {
    gemmi::cif::Column column = block.find_values(tag);
    if (!column) continue;
    for (const std::string& value : column) v.values.push_back(value);
    if (!v.values.empty()) break;
  }
  return v;
}

std::string value_text(const std::string& raw) { return gemmi::cif::as_string(raw); }

bool is_null_value(const std::string& raw) { return gemmi::cif::is_null(raw); }

double value_number(const std::string& raw) { return gemmi::cif::as_number(raw); }

}  // namespace korva::cif

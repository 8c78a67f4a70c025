// Looking up CIF items by name in either spelling (_cell_length_a or _cell.length_a).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <gemmi/cifdoc.hpp>

namespace korva::cif {

// The values of one item (one value for a pair, a column for a loop item).
struct ItemValues {
  std::string tag;                  // the tag as looked up (the underscore spelling)
  std::vector<std::string> values;  // raw CIF values, quotes kept
  bool found() const { return !values.empty(); }
};

// The item `category`_`attribute` ("_cell" and "length_a"), or when the block has no value
// for it, the same item in the DDLm spelling `category`.`attribute`.
ItemValues item_values(gemmi::cif::Block& block, const std::string& category,
                       const std::string& attribute);

// The value without its quotes; empty for a missing ('?') or inapplicable ('.') value.
std::string value_text(const std::string& raw);

// True for the CIF's null values '?' and '.'.
bool is_null_value(const std::string& raw);

// The number of a value, standard uncertainty in brackets ignored; NaN when it is not one.
double value_number(const std::string& raw);

}  // namespace korva::cif

// The space group of a CIF data block: Hall symbol, H-M symbol or operator loop.
#pragma once
#include <string>
#include <vector>

#include <gemmi/cifdoc.hpp>
#include <gemmi/symmetry.hpp>

namespace korva::cif {

struct BlockGroup {
  gemmi::GroupOps group;
  std::string item;                // the item the group was taken from
  std::string name;                // its symbol, empty for the operator loop
  std::vector<std::string> notes;  // items that were passed over, and why
};

// Trusts the Hall symbol first, then the H-M symbol (in the setting that agrees with the
// operator loop when the symbol leaves the origin or axes open), then the operator loop.
// Throws CifError (with `file`) when none of them gives a group.
BlockGroup read_block_group(gemmi::cif::Block& block, const std::string& file,
                            double alpha, double gamma);

}  // namespace korva::cif

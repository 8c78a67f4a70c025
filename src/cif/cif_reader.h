// Reading a CIF file with gemmi: the data block, its cell, space group and atom sites.
#pragma once
#include <string>

#include "cif/cif_crystal.h"

namespace korva::cif {

// Reads data block `block` of the file (empty: the first block with atom sites). Throws
// CifError naming the file, block and item when something the deck needs is missing or
// cannot be understood.
CifCrystal read_cif_crystal(const std::string& path, const std::string& block = {});

// The same for a CIF held in memory; `name` stands for the file in messages.
CifCrystal read_cif_text(const std::string& text, const std::string& name,
                         const std::string& block = {});

}  // namespace korva::cif

// Writing a deck file whole or not at all.
#pragma once
#include <string>
#include <vector>

namespace korva::cif {

// Writes the text whole (textio/atomic_file.h); on any failure an older file stays as it was.
// Throws CifError naming `path` (also when it is one of `inputs`).
void write_deck_file(const std::string& path, const std::string& text, const std::vector<std::string>& inputs = {});

}  // namespace korva::cif

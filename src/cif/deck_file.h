// Writing a deck file whole or not at all.
#pragma once
#include <string>

namespace korva::cif {

// Writes the text to a temporary file beside `path` and renames it to `path`; on any
// failure nothing is left behind. Throws CifError naming `path`.
void write_deck_file(const std::string& path, const std::string& text);

}  // namespace korva::cif

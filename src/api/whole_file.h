// Writing an output file whole or not at all: a temporary file beside it, then a rename.
#pragma once
#include <string>

namespace korva::api {

// Writes the text to a temporary file beside `path` and renames it over `path`; on any failure
// nothing is left behind and Error says "cannot write the <what> '<path>': <why>".
void write_whole_file(const std::string& path, const std::string& text, const std::string& what);

}  // namespace korva::api

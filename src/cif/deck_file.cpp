// Writing a deck file whole or not at all: a temporary file beside it, then a rename.
#include "cif/deck_file.h"

#include "cif/cif_error.h"
#include "textio/atomic_file.h"

namespace korva::cif {

void write_deck_file(const std::string& path, const std::string& text, const std::vector<std::string>& inputs) {
  const textio::FileWrite w = textio::write_file_whole(path, text, inputs);
  if (!w) throw CifError(path, "", "", "cannot be written: " + w.why);
}

}  // namespace korva::cif

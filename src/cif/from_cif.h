// korva from-cif as a whole: read the CIF, convert, write the deck.
#pragma once
#include <string>
#include <vector>

#include "cif/deck_settings.h"

namespace korva::cif {

struct FromCifRequest {
  std::string cif_path;
  std::string block;       // empty: the first block with atom sites
  std::string deck_path;   // empty: the CIF's name with the extension .inp
  DeckSettings settings;   // page_name empty: the deck's name with the extension .ps
};

struct FromCifResult {
  std::string deck_path;
  std::vector<std::string> notes, warnings;
};

// The deck's name for a CIF when none is given: beside the CIF, extension .inp.
std::string default_deck_path(const std::string& cif_path);

// The PostScript page's name for a deck: its file name with the extension .ps (the
// program takes it in the deck's folder).
std::string page_name_for(const std::string& deck_path);

// Throws CifError (one line for the user) when the deck cannot be made or written.
FromCifResult from_cif(const FromCifRequest& request);

// The deck's text for the request (deck_path names the deck, for its page name), with the
// notes and warnings; nothing is written. Throws CifError.
struct DeckFromCif {
  std::string text;
  std::vector<std::string> notes, warnings;
};
DeckFromCif deck_text_from_cif(const FromCifRequest& request);

}  // namespace korva::cif

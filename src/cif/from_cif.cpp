// korva from-cif as a whole: read the CIF, convert, write the deck.
#include "cif/from_cif.h"

#include <filesystem>

#include "cif/cif_error.h"
#include "cif/cif_reader.h"
#include "cif/cif_to_deck.h"
#include "cif/deck_file.h"

namespace korva::cif {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameWidth = 72;  // characters of deck item 2

}  // namespace

// Only the last extension is replaced: "data/a.b.cif" gives "data/a.b.inp", in the same folder.
std::string default_deck_path(const std::string& cif_path) {
  return fs::path(cif_path).replace_extension(".inp").string();
}

std::string page_name_for(const std::string& deck_path) {
  return fs::path(deck_path).filename().replace_extension(".ps").string();
}

FromCifResult from_cif(const FromCifRequest& request) {
  FromCifResult result;
  result.deck_path = request.deck_path.empty() ? default_deck_path(request.cif_path) : request.deck_path;
  // The copy carries the resolved path, so the page name formed in deck_text_from_cif comes from
  // the same deck name that is written and reported below.
  FromCifRequest named = request;
  named.deck_path = result.deck_path;
  DeckFromCif made = deck_text_from_cif(named);
  // Writing comes last: a CifError thrown while reading or converting leaves before this call, so
  // a deck already at that path is not touched by a failed conversion.
  write_deck_file(result.deck_path, made.text, {request.cif_path});
  result.notes = std::move(made.notes);
  result.warnings = std::move(made.warnings);
  return result;
}

DeckFromCif deck_text_from_cif(const FromCifRequest& request) {
  // The default is worked out here too, since this function can be called directly with an empty
  // deck_path; from from_cif the path is already filled in.
  const std::string deck_path = request.deck_path.empty() ? default_deck_path(request.cif_path) : request.deck_path;
  DeckSettings settings = request.settings;
  if (settings.page_name.empty()) settings.page_name = page_name_for(deck_path);
  // Tested before the CIF is read, and for a given name as well as a derived one; exactly 72
  // characters still pass.
  if (settings.page_name.size() > kNameWidth)
    throw CifError(deck_path, "", "", "the page name " + settings.page_name + " is longer than " +
                                          std::to_string(kNameWidth) + " characters");
  const CifCrystal crystal = read_cif_crystal(request.cif_path, request.block);
  const TableGroups tables;
  Conversion c = convert_crystal(crystal, settings, tables);
  return {deck_text(c.deck), std::move(c.notes), std::move(c.warnings)};
}

}  // namespace korva::cif

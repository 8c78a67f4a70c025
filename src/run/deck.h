// Reading the input deck: items 1 to 12 with their checks, messages and echo lines.
#pragma once
#include <string>
#include <string_view>

#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

struct RunOptions;

// Sizes the atom arrays for d.na (room for the centring copies) and the table arrays for
// d.nf. Returns false when they cannot be allocated.
bool size_crystal_arrays(intensity_data& d);
// Reads items 1 to 10. Returns false when the run must end (its message is
// written, d.ios / d.ierr set). Opens unit 7 on dname1 (resolved against the deck folder).
bool read_deck_items_1_to_10(intensity_data& d, textio::InputSource& deck,
                             textio::UnitTable& units, textio::OutputUnit& out,
                             const RunOptions& options);
// A file name of the deck (72 characters) without its blanks, relative names taken in the
// deck's folder.
std::string resolve_deck_name(std::string_view name, const RunOptions& options);

// Reads items 11 and 12. Returns false when the run must end.
bool read_deck_items_11_12(intensity_data& d, textio::InputSource& deck, textio::OutputUnit& out);

}  // namespace korva

// The message that ends a run early: written to the report and kept for the caller.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// Ends the run with `message` (report lines): written to `out`, then `detail` (where the
// fault is and what was expected) on a line of its own when there is one; both kept in
// d.failure, and the run status made an error. Returns false.
bool end_run(intensity_data& d, textio::OutputUnit& out, std::string_view message, std::string_view detail = {});

// The same for a message that a report function writes.
template <class Write>
bool end_run_with(intensity_data& d, textio::OutputUnit& out, Write&& write, std::string_view detail = {}) {
  textio::StringOutput message;
  std::forward<Write>(write)(message);
  return end_run(d, out, message.text(), detail);
}

// Why the output `path` cannot be written ("<name>: <why>", with the name as the deck gives
// it), as the detail of its message; empty when it can be or when there is no name.
std::string output_refusal(std::string_view name, const std::string& path, const textio::UnitTable& units);

// "<deck>, line N (what)" (or "line N (what)" for a deck without a file name).
std::string deck_place(const intensity_data& d, int line, std::string_view what);

}  // namespace korva

// The message that ends a run early: written to the report and kept for the caller.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "run/run_state.h"
#include "textio/units.h"

namespace korva {

// Where a fault of the run is: its code, the deck item (0 when it is no deck item's or the
// deck reading fills it in) and the deck line (kLineReadLast: the line the reading is at).
inline constexpr int kLineReadLast = -1;
struct Fault {
  DiagnosticCode code;
  int item = 0;
  int line = kLineReadLast;
};

// Ends the run with `message` (report lines): written to `out`, then `detail` (where the
// fault is and what was expected) on a line of its own when there is one; both kept as the
// error diagnostic of d.status (at the deck line read last), the run status made an error.
// Returns false.
bool end_run(RunState& d, textio::OutputUnit& out, Fault fault, std::string_view message,
             std::string_view detail = {});

// The same for a message that a report function writes.
template <class Write>
bool end_run_with(RunState& d, textio::OutputUnit& out, Fault fault, Write&& write, std::string_view detail = {}) {
  textio::StringOutput message;
  std::forward<Write>(write)(message);
  return end_run(d, out, fault, message.text(), detail);
}

// Why the output `path` cannot be written ("<name>: <why>", with the name as the deck gives
// it), as the detail of its message; empty when it can be or when there is no name.
std::string output_refusal(std::string_view name, const std::string& path, const textio::UnitTable& units);

// "<deck>, line N (what)" (or "line N (what)" for a deck without a file name).
std::string deck_place(const RunState& d, int line, std::string_view what);

}  // namespace korva

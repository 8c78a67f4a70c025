// The message that ends a run early: written to the report and kept for the caller.
#include "run/run_failure.h"

#include "textio/atomic_file.h"
#include "textio/read.h"

namespace korva {

namespace {

// The message's lines without their leading and trailing blanks, blank lines left out.
std::string squeezed(std::string_view text) {
  // Takes one line per round off the front of the text.
  std::string kept;
  while (!text.empty()) {
    // The last line may have no newline; find then gives npos, and the minimum makes the line end
    // with the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = textio::trim_right(text.substr(0, end));
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos) {
      if (!kept.empty()) kept += '\n';
      kept += line.substr(first);
    }
    // Skips the newline as well. After a last line without one, end + 1 lies past the text, and
    // remove_prefix must not go beyond its size.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return kept;
}

}  // namespace

// The report gets the message with its layout, the status a squeezed copy. The constant false lets
// a caller return the call directly.
bool end_run(RunState& d, textio::OutputUnit& out, Fault fault, std::string_view message, std::string_view detail) {
  out.put(message);
  std::string failure = squeezed(message);
  if (!detail.empty()) {
    out.put(" " + std::string(detail) + "\n");
    if (!failure.empty()) failure += '\n';
    failure += detail;
  }
  // The marker is resolved now, so the diagnostic holds the line the reading has reached at this
  // moment.
  const int line = fault.line == kLineReadLast ? d.deck_line : fault.line;
  d.status.fail({fault.code, fault.item, line, std::move(failure)});
  return false;
}

std::string deck_place(const RunState& d, int line, std::string_view what) {
  std::string place = d.deck_name.empty() ? std::string() : d.deck_name + ", ";
  place += "line " + std::to_string(line);
  if (!what.empty()) place += " (" + std::string(what) + ")";
  return place;
}

std::string output_refusal(std::string_view name, const std::string& path, const textio::UnitTable& units) {
  if (path.empty()) return {};
  const textio::FileWrite w = textio::check_output_target(path, units.inputs());
  if (w) return {};
  std::string_view shown = textio::trim_right(name);
  // For a blank name find_first_not_of gives npos, and the minimum keeps the cut within the text.
  shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
  return std::string(shown) + ": " + w.why;
}

}  // namespace korva

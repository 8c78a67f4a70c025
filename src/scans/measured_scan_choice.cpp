// The columns (SPEC) or datasets (NeXus) a measured scan is built from, chosen outside the deck.
#include "scans/measured_scan_choice.h"

#include <sstream>

namespace korva::scans {

namespace {

// For " psi " the first kept index is 1 and the last 3, so 3 characters are copied.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The field of `c` a key names; none for an unknown key.
std::string* field_of(MeasuredScanChoice& c, const std::string& key) {
  // The pointer leads into `c` itself, so it is usable only while `c` lives. Aliases share a
  // field: "axis=a,psi=b" ends with b.
  if (key == "axis" || key == "psi") return &c.axis;
  if (key == "counter" || key == "signal") return &c.counter;
  if (key == "monitor") return &c.monitor;
  if (key == "time") return &c.time;
  return nullptr;
}

void keep_outside(std::string& field, const std::string& outside) {
  if (!outside.empty()) field = outside;
}

}  // namespace

// "12,counter=det" gives target "12" and counter "det"; an empty selector runs no loop and leaves
// just the outside choices. Parsing goes on after an error, so the last one found is reported.
ScanSelector parse_scan_selector(const std::string& selector, const MeasuredScanChoice& outside) {
  ScanSelector s;
  std::istringstream parts(selector);
  std::string part;
  bool first = true;
  while (std::getline(parts, part, ',')) {
    part = trimmed(part);
    const auto eq = part.find('=');
    // Only the first part may lack `=`. If it is a pair, as in "axis=phi", the target stays empty
    // and the reader picks its default.
    if (first && eq == std::string::npos) {
      s.target = part;
    } else if (eq == std::string::npos) {
      s.error = "\"" + part + "\" in the selector is not key=value";
    } else if (std::string* field = field_of(s.columns, trimmed(part.substr(0, eq)))) {
      *field = trimmed(part.substr(eq + 1));
    } else {
      s.error = "unknown key \"" + trimmed(part.substr(0, eq)) + "\" in the selector (axis, counter, monitor, time)";
    }
    first = false;
  }
  // These must follow the loop, or the selector would overwrite the outside choice.
  keep_outside(s.columns.axis, outside.axis);
  keep_outside(s.columns.counter, outside.counter);
  keep_outside(s.columns.monitor, outside.monitor);
  keep_outside(s.columns.time, outside.time);
  return s;
}

std::string column_text(const std::string& name) { return name.empty() ? "none" : "\"" + name + "\""; }

}  // namespace korva::scans

// How a run ends: finished, failed or stopped, with what it found as typed diagnostics.
#include "run/run_status.h"

#include <array>

#include "textio/read.h"

namespace korva {

namespace {

// Names of the codes, in the order of DiagnosticCode.
constexpr std::array<std::string_view, 25> kCodeNames{
    "deck-read",          "deck-value",        "radiation-word",   "too-many-operators",
    "unknown-symbol",     "psi-range",         "crystal-arrays",   "scan-name-too-long",
    "page-not-opened",    "xraylib-missing",   "search-too-large", "primary-unreachable",
    "broadening-undefined", "too-many-events", "measured-scan",    "calculated-scan-not-opened",
    "file-not-written",   "threads",           "stopped",          "map-request",
    "map-energy",         "map-too-large",     "polarisation",     "cell-symmetry",
    "dispersion-wavelength"};
// Compares only the number of names: DispersionWavelength, as the last code, has the value 24, so
// 25 names are needed. Their order is not checked and must follow the enum by hand.
static_assert(kCodeNames.size() == static_cast<std::size_t>(DiagnosticCode::DispersionWavelength) + 1);

}  // namespace

// Rests on the order of the enum: a new error code has to stand before CellSymmetry, or it counts
// as a warning.
bool is_warning(DiagnosticCode code) { return code >= kFirstWarning; }

std::string_view code_name(DiagnosticCode code) { return kCodeNames[static_cast<std::size_t>(code)]; }

// A Stopped diagnostic decides first, whatever other errors are listed; warnings alone leave
// `read` as it is and so still give Finished.
RunEnd RunStatus::end() const {
  for (const Diagnostic& d : diagnostics)
    if (d.code == DiagnosticCode::Stopped) return RunEnd::Stopped;
  return failed() ? RunEnd::Failed : RunEnd::Finished;
}

std::string RunStatus::message() const {
  std::string text;
  for (const Diagnostic& d : diagnostics) {
    if (is_warning(d.code)) continue;
    if (!text.empty()) text += '\n';
    text += d.text;
  }
  return text;
}

std::vector<std::string> RunStatus::warnings() const {
  std::vector<std::string> texts;
  for (const Diagnostic& d : diagnostics)
    if (is_warning(d.code)) texts.push_back(d.text);
  return texts;
}

void RunStatus::fail(Diagnostic d) {
  // A positive status set by a reader is kept; 0 or a negative one (deck ended) would leave
  // failed() false, so it is replaced.
  if (read <= 0) read = textio::kReadError;
  diagnostics.push_back(std::move(d));
}

}  // namespace korva

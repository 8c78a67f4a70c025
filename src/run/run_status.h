// How a run ends: finished, failed or stopped, with what it found as typed diagnostics.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// What a diagnostic is about. The codes up to kFirstWarning end the run; the others are
// warnings of a run that goes on.
enum class DiagnosticCode {
  DeckRead,              // an item of the deck does not read (its values, their number, the deck's end)
  DeckValue,             // a value read that cannot be right (a negative cell edge, ...)
  RadiationWord,         // a word of item 4 that is not one of its words
  TooManyOperators,      // more symmetry operators than a group has
  UnknownSymbol,         // a chemical symbol of no table
  PsiRange,              // a psi range the diffractometer cannot turn through
  CrystalArrays,         // the arrays of the atoms or of the scan cannot be had
  ScanNameTooLong,       // item 12 longer than a path
  PageNotOpened,         // the page file cannot be opened (or would replace an input)
  XraylibMissing,        // xraylib has no value for an element
  SearchTooLarge,        // the event search would go through more index triples than allowed
  PrimaryUnreachable,    // the wavelength cannot reach the primary reflection
  BroadeningUndefined,   // eta and divers give no width
  TooManyEvents,         // the threshold lists more events than a pass holds
  MeasuredScan,          // the measured-scan file cannot be opened or read
  CalculatedScanNotOpened,  // the calculated-scan file cannot be written there
  FileNotWritten,        // a file of a finished run cannot be written at its end
  Threads,               // a thread of the run cannot be started
  Stopped,               // the run was stopped from outside
  MapRequest,            // a map's energies, psi window, threshold or threads out of range
  MapEnergy,             // an energy of a map the beam cannot have (the monochromator out of reach)
  MapTooLarge,           // a map that would keep more points or follow more secondaries than allowed
  Polarisation,          // a polarisation set-up the beam cannot take
  // Warnings.
  CellSymmetry,          // the cell does not have the symmetry of the group
  DispersionWavelength,  // f', f'' of item 8 do not belong to the beam's wavelength
};

inline constexpr DiagnosticCode kFirstWarning = DiagnosticCode::CellSymmetry;

// One thing the run found: what it is about, where in the deck (item and line, 0 when it is
// not about a deck line), and the text (lines without their leading blanks, the last one
// saying where and what was expected).
struct Diagnostic {
  DiagnosticCode code = DiagnosticCode::DeckRead;
  int item = 0;
  int line = 0;
  std::string text;
};

bool is_warning(DiagnosticCode code);
// The code as a word of lower-case letters and hyphens ("deck-read", "cell-symmetry").
std::string_view code_name(DiagnosticCode code);

enum class RunEnd {
  Finished,  // the run went through to its end
  Failed,    // the run ended early; an error diagnostic says why
  Stopped    // the run was stopped from outside
};

// The status of one run.
struct RunStatus {
  // The status of the last deck read or file opening: 0 read, below 0 the deck ended there,
  // above 0 an error.
  std::int32_t read = 0;
  std::vector<Diagnostic> diagnostics;

  bool failed() const { return read > 0; }
  RunEnd end() const;
  // The texts of the error diagnostics, one after the other; empty while the run goes on.
  std::string message() const;
  std::vector<std::string> warnings() const;
  // An error: `read` made an error status and the diagnostic kept.
  void fail(Diagnostic d);
  void warn(Diagnostic d) { diagnostics.push_back(std::move(d)); }
};

}  // namespace korva

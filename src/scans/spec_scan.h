// Reader of SPEC data files: scans chosen by number, columns chosen by the labels of "#L".
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::scans {

// One scan of a SPEC file as read: its "#S" line, labels, the count of its data lines and the
// notes on them (the rows themselves go to the reader that wants them, see SpecRows).
struct SpecScan {
  std::int32_t number = 0;      // n of "#S n"
  std::int32_t occurrence = 1;  // 1 for the first scan numbered n in the file, 2 for the next, ...
  std::int32_t line = 0;        // line of "#S"
  std::string command;          // the rest of the "#S" line
  std::vector<std::string> labels;  // of "#L", split at two or more blanks
  std::int32_t labels_line = 0;
  std::int32_t rows = 0;          // data rows of one value per label
  bool wanted = true;             // notes and rows are handed on (SpecRows::wanted)
  std::vector<ScanWarning> notes;  // lines passed over, aborted scan, ... (of a wanted scan)
  // The geometry lines "#G0" .. "#G4" of the scan header as written (after the key; empty: none),
  // their lines, and the motor mnemonics ("#o" lines) of the file header in force at "#S".
  std::array<std::string, 5> geometry;
  std::array<std::int32_t, 5> geometry_lines{};
  std::string mnemonics;
  std::string positions;  // the motor positions of "#P0", "#P1", ... at the start, joined (mnemonics' order)
  std::int64_t unlisted_notes = 0;  // notes beyond kMostWarnings, counted only
};

// Most scans and labels of a scan a SPEC file may hold; a file of more is refused, a "#L" of
// more labels is passed over.
constexpr std::size_t kMostSpecScans = 100000;
constexpr std::size_t kMostSpecLabels = 10000;

// Who takes the data rows as they are read: only scans `wanted` (asked at "#S") keep notes and
// hand on their rows; `labels` is called at the scan's "#L", `row` with the values of each of
// its data lines (one per label). Without a function, every scan is wanted and rows are counted.
struct SpecRows {
  std::function<bool(const SpecScan&)> wanted;
  std::function<void(const SpecScan&)> labels;
  std::function<void(const SpecScan&, std::int32_t line, const std::vector<double>& values)> row;
};

// Every scan of the text in file order; `error` is set when the file holds too many scans.
std::vector<SpecScan> parse_spec_file(textio::InputSource& in, const SpecRows& rows, std::string& error);

// The column of a label (exact, then without regard to case); -1 when there is none.
int spec_column(const SpecScan& s, const std::string& label);
// The default psi axis: the column named psi, else one whose label holds "psi" or "azim"
// (any case); -1 when there is none.
int default_psi_column(const SpecScan& s);
// The default counter: a column named detector, det or counts (any case), else the last column.
int default_counter_column(const SpecScan& s);

// Reads the scan chosen by setup.selector ("n", "n.k" for the k-th scan numbered n, then
// key=value choices of columns) onto the psi grid. Without a number, the file must hold one scan.
ScanReading read_spec_scan(const ScanSetup& setup, textio::InputSource& in);

}  // namespace korva::scans

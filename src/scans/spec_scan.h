// Reader of SPEC data files: scans chosen by number, columns chosen by the labels of "#L".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::scans {

// One scan of a SPEC file as read: its "#S" line, labels and data lines.
struct SpecScan {
  std::int32_t number = 0;      // n of "#S n"
  std::int32_t occurrence = 1;  // 1 for the first scan numbered n in the file, 2 for the next, ...
  std::int32_t line = 0;        // line of "#S"
  std::string command;          // the rest of the "#S" line
  std::vector<std::string> labels;  // of "#L", split at two or more blanks
  std::int32_t labels_line = 0;
  std::vector<std::int32_t> row_lines;   // line of every data row
  std::vector<std::vector<double>> rows;  // one value per label
  std::vector<ScanWarning> notes;         // lines passed over, aborted scan, ...
};

// Every scan of the text in file order.
std::vector<SpecScan> parse_spec_file(textio::InputSource& in);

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

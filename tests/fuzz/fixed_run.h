// A run set up from a fixed example deck, in memory, up to the point where it reads its
// measured scan: what the measured-scan fuzz targets hand to the readers.
#pragma once
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "crystal/absorption.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "run/deck.h"
#include "run/run_state.h"
#include "run/korva.h"
#include "run/measured_scan_step.h"
#include "report/measured_scan_report.h"
#include "run/radiation.h"
#include "scans/measured_scan.h"
#include "scans/scan_statistics.h"
#include "textio/read.h"
#include "textio/units.h"

namespace korva::fuzz {

inline std::string example_text(const std::string& relative) {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Aborts the fuzz target: a fixed deck that does not set up is a fault of the harness.
[[noreturn]] inline void harness_failure(const std::string& what) {
  std::cerr << "fuzz harness: " << what << "\n";
  std::abort();
}

class FixedRun {
public:
  // Reads the deck (a path below the source tree) as a run does, up to its measured scan.
  explicit FixedRun(const std::string& deck_path) {
    std::istringstream text(example_text(deck_path));
    textio::StreamSource deck(text);
    DeckTrail out;
    if (!read_deck_items_1_to_10(d_, deck, out) || !read_deck_items_11_12(d_, deck, out))
      harness_failure(deck_path + " does not read:\n" + out.text());
    d_.scan.nstep = nearest_int_saturated((d_.scan.psie - d_.scan.psia) * d_.scan.zsw);
    calculator_ = std::make_unique<StructureFactorCalculator>(d_.symmetry, d_.atoms, d_.tables);
    if (!primary_setup(d_, *calculator_, out)) harness_failure(deck_path + " does not set up:\n" + out.text());
    set_absorption();
    std::string line;
    while (deck.next_line(line)) rest_of_deck_ += line + "\n";  // items 13a and 13b
  }

  scans::ScanSetup setup() const { return scan_setup(d_); }
  scans::ReferenceConstants constants() const { return reference_constants(d_); }
  scans::CrystalFunctions functions() { return crystal_functions(*calculator_); }
  // The deck lines after item 12, which the HASYLAB reader reads.
  const std::string& rest_of_deck() const { return rest_of_deck_; }

  // One reading of a scan text as the run reads unit 11.
  scans::ScanReading read(const std::string& scan_text) {
    std::istringstream scan_stream(scan_text), deck_stream(rest_of_deck_);
    textio::StreamSource scan(scan_stream), deck(deck_stream);
    return scans::read_measured_scan(setup(), constants(), functions(), scan, deck);
  }

  // What the run does with a reading: its report lines, the statistics and the scale.
  void report(scans::ScanReading reading, textio::OutputUnit& out) const {
    report::write_scan_file_intro(out, d_.measured_scan);
    report::write_scan_reading(out, reading);
    const scans::StatisticsSetup s{d_.beam.radkind, setup().grid, d_.scan.ipsi1, d_.scan.ipsi2};
    const scans::MeasuredStatistics m = scans::measured_scan_statistics(s, std::move(reading));
    report::write_measured_scale(out, d_.beam.radkind, d_.sample.rkugel_cm, d_.sample.xsect, m);
  }

private:
  RunState d_;
  std::unique_ptr<StructureFactorCalculator> calculator_;
  std::string rest_of_deck_;

  // The absorption coefficient as the run forms it, with dispersion where every table has it.
  void set_absorption() {
    Sample& sample = d_.sample;
    const LinearAbsorption absorption = linear_absorption(d_.tables, d_.beam.alam1, d_.metric.vol);
    sample.mu = absorption.mu;
    sample.density = absorption.density;
    if (!dispersion_absent(d_.tables))
      sample.mu = dispersion_absorption(d_.beam.relam, calculator_->compute(0, 0, 0, 0.0f).imaginary);
    sample.muer = sample.mu * sample.rkugel_cm;
  }
};

// Checks what every reading must hold, whatever the file: the scan array keeps the size of
// the grid, the counts agree and every warning stands at a reference position.
inline void check_reading(const scans::ScanReading& r, const scans::ScanSetup& setup) {
  if (r.aintm.size() != setup.grid.size()) harness_failure("scan array resized");
  std::int32_t counted = 0;
  for (const auto& e : r.references) counted += e.counted ? 1 : 0;
  if (counted != r.nref) harness_failure("reference count differs");
  for (const auto& w : r.warnings)
    if (w.position > r.references.size()) harness_failure("warning after the last reference");
}

}  // namespace korva::fuzz

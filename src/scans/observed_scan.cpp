// Reader of the observed-scan format: one free-format record per line, psi steps and references.
#include "scans/observed_scan.h"

#include "scans/count_check.h"
#include "scans/line_cursor.h"
#include "scans/point_series.h"
#include "scans/scan_readers.h"
#include "scans/scan_steps.h"
#include "textio/read.h"

namespace korva::scans {

namespace {

struct ObservedRecord {
  std::int32_t h = 0, k = 0, l = 0;
  float theta = 0, psi = 0, intensity = 0, P = 0;
};

// Next record; the read status of the statement.
int read_record(textio::InputSource& in, ReferenceFormula beam, ObservedRecord& rec) {
  if (beam == ReferenceFormula::Tube)
    return textio::read_free(in, {&rec.h, &rec.k, &rec.l, &rec.theta, &rec.psi, &rec.intensity});
  return textio::read_free(in, {&rec.h, &rec.k, &rec.l, &rec.theta, &rec.psi, &rec.intensity, &rec.P});
}

// Why a record cannot be used although it reads: a value that is not a number, or an
// intensity that no detector counts; empty when it can.
std::string impossible_value(const ObservedRecord& rec) {
  for (const float v : {rec.theta, rec.psi, rec.P})
    if (!finite_value(v)) return "value " + refused_value_text(v) + " is not a number, record skipped";
  if (!possible_count(rec.intensity)) return "impossible count " + refused_value_text(rec.intensity) + ", record skipped";
  return {};
}

}  // namespace

ScanReading read_observed_scan(const ScanSetup& setup, ScanChoice choice, textio::InputSource& scan) {
  ScanReading r = start_reading(setup, choice);
  const ReferenceFormula beam = choice.reader == ScanReader::Cad4 ? ReferenceFormula::Tube : ReferenceFormula::Synchrotron;
  r.formula = beam;
  LineCursor in(scan);
  bool any_step = false;
  for (;;) {
    ObservedRecord rec;
    const std::int32_t text_before = in.text_lines();
    const int status = read_record(in, beam, rec);
    if (status < 0) {
      // Values read before the end of the file belong to a record cut short.
      if (in.text_lines() > text_before) add_warning(r, in.last_text_line(), ScanProblem::IncompleteRecord);
      break;
    }
    if (status > 0) {  // a record that is not numbers contributes nothing
      add_warning(r, in.line_number(), ScanProblem::UnreadableRecord);
      continue;
    }
    if (const std::string why = impossible_value(rec); !why.empty()) {
      add_detailed_warning(r, in.line_number(), {}, ScanProblem::ImpossibleCount, why);
      continue;
    }
    if (rec.h == setup.h && rec.k == setup.k && rec.l == setup.l) {
      if (store_step(r, setup.grid, rec.psi, rec.intensity)) any_step = true;
    } else {
      r.reflections.push_back({rec.h, rec.k, rec.l, rec.theta, rec.intensity, rec.P});
    }
  }
  finish_reading(r, any_step);
  return r;
}

namespace {
// The observed-scan layout goes with the radiation kind's reader, by the exact extension "obs".
bool sniff_observed(const ScanProbe& p) {
  return p.setup.selector.empty() && p.setup.radkind >= 0 && p.setup.radkind <= 2 && scanext(p.setup.dname2) == "obs";
}
ScanReading read_observed(const ScanInput& in) {
  return read_observed_scan(in.setup, choose_scan_reader(in.setup.radkind, in.setup.dname2), in.scan);
}
}  // namespace

ScanReaderEntry observed_reader() { return {"observed scan", sniff_observed, read_observed}; }

}  // namespace korva::scans

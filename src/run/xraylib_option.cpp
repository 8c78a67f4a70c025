// The deck's request for energy-dependent dispersion: the word "xraylib" on item 4.
#include "run/xraylib_option.h"

#include <cctype>

#include "crystal/xray_dispersion.h"
#include "report/xraylib_report.h"
#include "run/run_failure.h"
#include "textio/read.h"

namespace korva {

namespace {

bool separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Only whole words match, since the lengths must agree. The cast matters because std::tolower is
// undefined for negative char values.
bool equals_xraylib(std::string_view word) {
  constexpr std::string_view kWord = "xraylib";
  if (word.size() != kWord.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != kWord[i]) return false;
  return true;
}

// Both functions below take their energy from here, so alam1 must be set before either is called.
float first_energy(const RunState& d) { return static_cast<float>(energy_of_wavelength(d.beam.alam1)); }

}  // namespace

// Cuts the line into words [i, j): for "Cu, XRAYLIB" these are [0, 2) and [4, 11), and the second
// one matches.
bool asks_for_xraylib(std::string_view item4) {
  std::size_t i = 0;
  while (i < item4.size()) {
    while (i < item4.size() && separator(item4[i])) ++i;
    std::size_t j = i;
    while (j < item4.size() && !separator(item4[j])) ++j;
    // Separators at the end of the line leave an empty word (j == i), which is passed over.
    if (j > i && equals_xraylib(item4.substr(i, j - i))) return true;
    i = j;
  }
  return false;
}

bool apply_xraylib_dispersion(RunState& d, textio::OutputUnit& out) {
  const float kev = first_energy(d);
  const TableDispersion t = table_dispersion(d.tables, kev);
  // Checked before anything is stored, so a missing element leaves fjs and fj2s as they were.
  if (!t.ok()) {
    return end_run_with(d, out, {DiagnosticCode::XraylibMissing, 8}, [&](textio::OutputUnit& o) {
      write_xraylib_missing(d.tables.atn[t.failed_table], d.tables.nor[t.failed_table], kev, o);
    });
  }
  d.tables.fjs = t.fp;
  d.tables.fj2s = t.fpp;
  write_xraylib_dispersion(kev, d.beam.alam1, out);
  return true;
}

bool apply_xraylib_absorption(RunState& d, textio::OutputUnit& out) {
  const float kev = first_energy(d);
  // Needs the cell volume, so the metric has to be computed first. A failure here names no table:
  // the message gets a blank symbol and 0.
  const auto a = cell_attenuation(d.tables, kev, d.metric.vol);
  if (!a) {
    return end_run_with(d, out, {DiagnosticCode::XraylibMissing, 4},
                        [&](textio::OutputUnit& o) { write_xraylib_missing("    ", 0, kev, o); });
  }
  d.sample.mu = a->mu;
  // Derived from mu, so both change together; a mu of 10 with rkugel_cm 0.02 gives 0.2.
  d.sample.muer = d.sample.mu * d.sample.rkugel_cm;
  write_xraylib_absorption(d.sample.mu, out);
  return true;
}

}  // namespace korva

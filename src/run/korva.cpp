// The run driver: one call is one complete run for one input deck.
#include "run/korva.h"

#include <cmath>
#include <memory>
#include <new>
#include <string_view>

#include "crystal/absorption.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "engine/engine.h"
#include "report/crystal_report.h"
#include "report/pass_report.h"
#include "report/run_report.h"
#include "report/setup_report.h"
#include "engine/event_search.h"
#include "run/deck.h"
#include "run/deck_values.h"
#include "run/intensity_data.h"
#include "run/measured_scan_step.h"
#include "run/plot_step.h"
#include "run/radiation.h"
#include "run/xraylib_option.h"
#include "engine/psi_scan.h"
#include "run/zeit.h"
#include "textio/read.h"
#include "textio/write.h"

namespace korva {

namespace {

constexpr std::size_t kNameWidth = 72;
// Most scan steps the scan arrays are sized for; more are reported like a failed
// allocation.
constexpr double kMaxSteps = 1.0e8;

// aint (0) and aintm (1.0E20) over steps 0..nstep. A psi range that ends before it starts
// is not rejected: its scan has no steps (nstep < 0, empty arrays).
bool size_scan_arrays(intensity_data& d, textio::OutputUnit& out) {
  PsiScan& scan = d.scan;
  const float steps = (scan.psie - scan.psia) * scan.zsw;
  bool sized = std::isfinite(steps) && std::round(steps) <= kMaxSteps;
  if (sized) {
    scan.nstep = nearest_int_saturated(steps);
    const std::size_t size = scan.nstep >= 0 ? static_cast<std::size_t>(scan.nstep) + 1 : 0;
    try {
      d.aint.assign(size, 0.0f);
      d.aintm.assign(size, kNoMeasurement);
    } catch (const std::bad_alloc&) {
      sized = false;
    }
  }
  if (sized) return true;
  write_scan_arrays_failed(out);
  return false;
}

// The name left-aligned in place (leading blanks removed, blanks appended).
void left_align(std::string& name) {
  const auto first = name.find_first_not_of(' ');
  const std::size_t width = name.size();
  name = first == std::string::npos ? std::string() : name.substr(first);
  name.resize(width, ' ');
}

// The calculated-scan name: beside the PostScript page without a measured scan, beside
// the measured scan otherwise (its extension replaced by ".cal").
std::string calculated_scan_name(intensity_data& d) {
  const bool beside_page = textio::trim_right(d.dname2).empty();
  std::string& base = beside_page ? d.dname1 : d.dname2;
  const std::size_t cut = beside_page ? 3 : 4;  // "ps" or "dat" and its point
  left_align(base);
  const std::size_t n = textio::trim_right(base).size();
  return textio::fixed_text(base.substr(0, n > cut ? n - cut : 0) + ".cal", kNameWidth);
}

// Density, linear absorption coefficient, the sphere-absorption warning and, where every
// table has dispersion, the coefficient from Im F(000) (from xraylib when the deck asks).
// False (after the message) when the run must end.
bool absorption_step(intensity_data& d, StructureFactorCalculator& calculator, textio::OutputUnit& out) {
  const LinearAbsorption absorption = linear_absorption(d.tables, d.beam.alam1, d.metric.vol);
  write_absorption_gaps(absorption, out);
  Sample& sample = d.sample;
  sample.mu = absorption.mu;
  sample.density = absorption.density;
  sample.muer = sample.mu * sample.rkugel_cm;
  write_density_and_absorption(sample.density, sample.mu, out);
  if (sample.muer > 31.5f) write_absorption_warning(out);
  if (d.xraylib_dispersion) return apply_xraylib_absorption(d, out);
  if (dispersion_absent(d.tables)) return true;
  sample.mu = dispersion_absorption(d.beam.relam, calculator.compute(0, 0, 0, 0.0f).imaginary);
  sample.muer = sample.mu * sample.rkugel_cm;
  write_dispersion_absorption(sample.mu, out);
  return true;
}

// The measured intensity of the primary as a pass shows it: for a tube, the K-alpha1 share
// in the first pass and the K-alpha2 share of that in the second.
MeasuredPrimary measured_share(MeasuredPrimary m, int radkind, int pass) {
  if (radkind != 0) return m;
  const float share = pass == 1 ? 2.0f / 3.0f : 0.5f;
  m.pmeas *= share;
  m.pmeaserr *= share;
  return m;
}

// The wavelength passes, each reported as it ends. False when the run must end.
bool run_passes(intensity_data& d, StructureFactorCalculator& calculator, textio::OutputUnit& out,
                const Clocks& clocks, const RunOptions& options) {
  const EngineInputs in{d.cell, d.metric, d.beam, d.sample, d.primary, d.scan, d.ub};
  EngineOptions engine_options;
  engine_options.threads = options.threads;
  engine_options.stats = options.engine_stats;
  engine_options.on_progress = options.on_progress;
  engine_options.on_pass = [&](const PassReport& pass) {
    if (options.on_pass) options.on_pass(pass);
    d.measured = measured_share(d.measured, d.beam.radkind, pass.summary.pass);
    write_pass_report(PassReportContext{d.beam, d.sample, d.primary, d.scan, d.measured}, pass, out);
    zeit(d.zeit, out, clocks);
  };
  d.engine = run_engine(in, calculator, d.aint, engine_options);
  d.primary.phirad = d.engine.phirad;
  switch (d.engine.outcome) {
    case EngineOutcome::Complete: return true;
    case EngineOutcome::PrimaryUnreachable: write_outside_ewald_sphere(out); break;
    case EngineOutcome::BroadeningUndefined: write_broadening_undefined(out); break;
    case EngineOutcome::TooManyEvents: write_too_many_events(out); break;
  }
  return false;
}

// False (after the message, ios = 1) when the search at the shortest wavelength would go
// through more index triples than the run allows.
bool search_size_accepted(intensity_data& d, textio::OutputUnit& out, const RunOptions& options) {
  const float lam = shortest_wavelength(d.beam);
  const IndexBox box = index_box(d.cell, lam);
  if (box.triples() <= options.max_search_triples) return true;
  write_search_too_large(box.triples(), box.hmax, box.kmax, box.lmax, lam, options.max_search_triples, out);
  d.ios = textio::kReadError;
  return false;
}

// The structure-factor calculator of the crystal; none (after the message) when its work
// space cannot be had.
std::unique_ptr<StructureFactorCalculator> make_calculator(const intensity_data& d, textio::OutputUnit& out) {
  try {
    return std::make_unique<StructureFactorCalculator>(d.symmetry, d.atoms, d.tables);
  } catch (const std::bad_alloc&) {
    write_atom_arrays_failed(out);
    return nullptr;
  }
}

// One run; returns at the first early exit.
void run_phases(intensity_data& d, RunUnits& u, std::string& dname2, std::string& calname,
                std::string& dname1, const Clocks& clocks, const RunOptions& options) {
  write_banner(u.out);
  zeit(d.zeit, u.out, clocks);

  // dname1 holds a marker until item 2 has been read, so that the caller's name is
  // replaced only by a name that was read.
  d.dname1.assign(kNameWidth, '\0');
  const bool read = read_deck_items_1_to_10(d, u.deck, u.table, u.out, options);
  if (d.dname1.find('\0') == std::string::npos)
    dname1 = d.dname1;
  else
    d.dname1 = blanks(kNameWidth);
  if (!read) return;
  dname2 = blanks(kNameWidth);
  const bool read12 = read_deck_items_11_12(d, u.deck, u.out);
  dname2 = d.dname2;
  if (!read12) return;
  if (!search_size_accepted(d, u.out, options)) return;

  if (!size_scan_arrays(d, u.out)) return;
  if (options.stop_after_scan_arrays) return;
  const auto calculator = make_calculator(d, u.out);
  if (!calculator) return;
  if (!primary_setup(d, *calculator, u.out)) return;

  write_lattice_block(d.cell, d.metric, u.out);
  d.f000 = fill_scattering_curves(d.tables);
  write_scattering_block(d.tables, d.f000, u.out);
  write_atom_block(d.atoms, d.tables, d.metric, u.out);
  if (!absorption_step(d, *calculator, u.out)) return;
  const MeasuredScanResult measured = read_measured_scan_and_scale(d, *calculator, u, clocks, options);
  if (!measured.ok) return;

  if (!run_passes(d, *calculator, u.out, clocks, options)) return;

  const ScanFigures figures = scan_statistics_after_passes(d, measured.statistics, u.out, clocks);
  calname = calculated_scan_name(d);
  if (!write_calculated_scan(d, calname, u.out, options)) return;
  dname1 = d.dname1;
  dname2 = d.dname2;
  summary_and_page(d, figures, u.table, u.out, clocks);

  zeit(d.zeit, u.out, clocks);
}

}  // namespace

int korva(textio::UnitTable& units, std::string& dname2, std::string& calname,
          std::string& dname1, const Clocks& clocks, const RunOptions& options) {
  textio::OutputUnit* out = units.output(16);
  if (out == nullptr) return textio::kReadError;  // no print output to report to
  textio::InputSource* deck = units.input(15);
  std::istringstream nothing;
  textio::StreamSource empty_deck(nothing);
  RunUnits u{units, deck != nullptr ? *deck : empty_deck, *out};

  // Fresh for every run: nothing is carried over from an earlier one. Every array of the run
  // belongs to it and is released when it goes out of scope, whichever way the run ends.
  auto d = std::make_unique<intensity_data>();
  run_phases(*d, u, dname2, calname, dname1, clocks, options);
  return d->ios;
}

}  // namespace korva

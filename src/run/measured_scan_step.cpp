// The run's measured-scan steps: reading the scan and its scale before the passes, the scan
// statistics and the calculated-scan file after them.
#include "run/measured_scan_step.h"

#include "crystal/extinction.h"
#include "crystal/lattice.h"
#include "crystal/sphere_absorption.h"
#include "report/physics_report.h"
#include "report/measured_scan_report.h"
#include "report/scan_orientation_report.h"
#include "report/run_report.h"
#include "report/scan_statistics_report.h"
#include "run/deck.h"
#include "run/instrument_azimuth.h"
#include "run/run_failure.h"
#include "run/time_lines.h"
#include "scans/calculated_scan_file.h"
#include "textio/read.h"
#include "scans/measured_scan.h"
#include "scans/scan_source.h"
#include "scans/scan_steps.h"

namespace korva {

namespace {

// The readers, the statistics and the calculated-scan output all take their grid from here, which
// keeps them on the same steps.
scans::ScanGrid grid_of(const PsiScan& scan) { return {scan.psia, scan.psie, scan.zsw, scan.nstep}; }

// Reads the open file on unit 11 (a NeXus file from its name) and derives the statistics and
// the scale; none when the file cannot be used at all (an error of d.status, the run ends).
std::optional<scans::MeasuredStatistics> read_scan(RunState& d, StructureFactorCalculator& calculator,
                                                   RunUnits& u, const Clocks& clocks, const scans::ScanName& name,
                                                   const RunOptions& options) {
  // scan_setup knows only the run state; the selector comes from the split file name and the
  // columns from the options, so both are added here.
  scans::ScanSetup setup = scan_setup(d);
  setup.selector = name.selector;
  setup.columns = options.measured_columns;
  report::write_scan_file_intro(u.out, d.measured_scan);
  // The unit's pointer is used unchecked: read_measured_scan_and_scale must have opened the file
  // on it before.
  scans::ScanReading reading = scans::read_measured_scan_file(
      setup, reference_constants(d), crystal_functions(calculator), name.file,
      *u.table.input(scans::kMeasuredScanUnit), u.deck);
  // Reported before the error is looked at, so that the report also shows what was found in a file
  // that then ends the run.
  report::write_scan_reading(u.out, reading);
  if (reading.orientation) {
    const Cell& cell = d.cell;
    scans::OrientationMismatch mismatch = scans::compare_with_deck(
        *reading.orientation, {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma}, d.beam.alam1);
    mismatch.start_psi = start_psi(*reading.orientation);
    report::write_scan_orientation(u.out, reading.file, *reading.orientation, mismatch);
    // The passes run after this step: the frame they use is set here.
    const RunFrame frame =
        frame_with_file(d.azimuth, *reading.orientation, reciprocal_metric(cell_metric(d.cell)), d.primary);
    u.out.put(report::file_frame_line(reading.file, *reading.orientation, frame.use, frame.choice, frame.why) + "\n");
    // The choice is stored whether or not the file's frame was used; azimuth_from_file is what
    // tells the two cases apart.
    d.azimuth = frame.choice;
    d.azimuth_from_file = frame.use == report::FileFrameUse::Taken;
    d.measured_orientation = reading.orientation;
  }
  // Returning here leaves havescan, exposure and the measured intensity in d as they were before
  // the reading.
  if (!reading.error.empty()) {
    d.status.fail({DiagnosticCode::MeasuredScan, 12, d.deck_line, reading.error});
    return std::nullopt;
  }
  // A copy is kept because the reading itself is moved into the statistics below; everything taken
  // from it must be taken before that move.
  d.measured_reading = reading;
  d.havescan = reading.havescan;
  d.exposure = reading.exposure;
  d.exposure_source = reading.exposure_source;
  if (reading.missing_scan) d.scanned_reflection = scans::scanned_reflection(reading, setup);
  scans::MeasuredStatistics m =
      scans::measured_scan_statistics({d.beam.radkind, grid_of(d.scan), d.scan.ipsi1, d.scan.ipsi2}, std::move(reading));
  d.aintm = m.aintm;
  d.subtracted_background = d.beam.radkind == 0 ? m.backgr : 0.0f;  // as measured_scan_statistics does
  // A starting value: scan_statistics_after_passes takes the intensity back from d.measured, not
  // from the statistics returned here.
  d.measured = {m.Imeasprim, m.Imeaserr};
  report::write_measured_scale(u.out, d.beam.radkind, d.sample.rkugel_cm, d.sample.xsect, m);
  // Without a value from the references, the I0 already in d.beam stands.
  if (m.I0) {
    d.beam.I0 = *m.I0;
    write_time_lines(d.time_lines, u.out, clocks);
  }
  return m;
}

// A measured-scan file that is not read at all (an error of d.status, the run ends): the reason as the
// readers' errors show it.
void refuse_scan_file(RunState& d, RunUnits& u, const scans::ScanName& name, const std::string& problem) {
  scans::ScanSetup setup = scan_setup(d);
  setup.selector = name.selector;
  report::write_scan_file_intro(u.out, d.measured_scan);
  // Spec is passed whatever the file is, since nothing here determines its format.
  scans::ScanReading reading = scans::unusable_reading(setup, scans::ScanFormat::Spec, problem);
  reading.file = std::string(textio::trim_right(d.measured_scan));  // as the deck names it, without the selector
  // Cuts the selector and the one character before it: "scan.spec#12" with selector "12" goes from
  // 12 to 9 characters, "scan.spec". The size test keeps the unsigned subtraction from wrapping.
  if (!name.selector.empty() && reading.file.size() > name.selector.size())
    reading.file.resize(reading.file.size() - name.selector.size() - 1);
  // For a name of blanks only, the search gives npos and the erase empties the text.
  reading.file.erase(0, reading.file.find_first_not_of(' '));
  report::write_scan_reading(u.out, reading);
  d.status.fail({DiagnosticCode::MeasuredScan, 12, d.deck_line, reading.error});
}

}  // namespace

// The selector and the columns keep their defaults; a caller that reads a file has to fill them
// in.
scans::ScanSetup scan_setup(const RunState& d) {
  scans::ScanSetup setup;
  setup.radkind = d.beam.radkind;
  setup.dname2 = d.measured_scan;
  setup.h = d.primary.h;
  setup.k = d.primary.k;
  setup.l = d.primary.l;
  setup.grid = grid_of(d.scan);
  setup.tubeconst = d.beam.tubeconst;
  return setup;
}

scans::ReferenceConstants reference_constants(const RunState& d) {
  scans::ReferenceConstants c;
  c.alam1 = d.beam.alam1;
  c.relam = d.beam.relam;
  c.rkugel = d.sample.rkugel_cm;
  c.radius = d.sample.radius_um;
  c.tblock = d.sample.tblock;
  c.eta = d.sample.eta;
  c.xsect = d.sample.xsect;
  c.muer = d.sample.muer;
  c.cos2thm = d.beam.cos2thm;
  return c;
}

// The first function holds the calculator by reference, so the calculator must outlive the
// returned object. The wrappers cut each routine's result down to the one number the readers use.
scans::CrystalFunctions crystal_functions(StructureFactorCalculator& calculator) {
  scans::CrystalFunctions fn;
  fn.structure_factor_modulus = [&calculator](int h, int k, int l, float stl) {
    return calculator.compute(h, k, l, stl).modulus;
  };
  fn.primary_extinction = [](float x, float theta_deg) { return primary_extinction(x, theta_deg); };
  fn.sphere_absorption = [](float muR, float theta_deg, float R_cm) {
    return sphere_absorption(muR, theta_deg, R_cm).astar;
  };
  return fn;
}

// A name that cannot be used, a failed open and a failed reading each give ok = false, after the
// helper involved has reported the failure. A run without a file is no failure: it goes straight
// to the scale from the incident intensity.
MeasuredScanResult read_measured_scan_and_scale(RunState& d, StructureFactorCalculator& calculator,
                                                RunUnits& u, const Clocks& clocks, const RunOptions& options) {
  MeasuredScanResult result;
  if (d.havescan == 1) {
    // The deck name is resolved with its selector still attached and split afterwards, so the
    // checks, the open and the reading all use the same resolved file name.
    const scans::ScanName name = scans::split_scan_name(resolve_deck_name(d.measured_scan, options));
    if (const std::string problem = scans::scan_file_problem(name.file); !problem.empty()) {
      refuse_scan_file(d, u, name, problem);
      result.ok = false;
      return result;
    }
    if (scans::open_measured_scan(u.table, name.file) != 0) {
      end_run_with(d, u.out, {DiagnosticCode::MeasuredScan, 12},
                   [&](textio::OutputUnit& o) { report::write_scan_open_failure(o, d.measured_scan); });
      result.ok = false;
      return result;
    }
    // Works from the file name, not from the open unit, and comes before the reading, so content
    // is set even when the reading fails.
    result.content = scans::sniff_scan_file(name.file);
    result.statistics = read_scan(d, calculator, u, clocks, name, options);
    if (!result.statistics) {
      result.ok = false;
      return result;
    }
  }
  // A file that was read but has no references also comes here: its statistics are still returned,
  // while the scale is reported from the incident intensity.
  if (!result.statistics || result.statistics->nref == 0) {
    report::write_incident_intensity_scale(u.out, d.beam.I0, d.sample.vsample, d.sample.rkugel_cm);
    write_incident_source(d.beam.I0_given, d.beam.radkind > 0, u.out);
    write_time_lines(d.time_lines, u.out, clocks);
  }
  return result;
}

// Completes d.aint and replaces d.measured and d.engine.thetasum with the summary's results, so it
// belongs once after the passes and before write_calculated_scan or calculated_scan_text, which
// read d.aint.
ScanFigures scan_statistics_after_passes(RunState& d, const std::optional<scans::MeasuredStatistics>& measured,
                                         textio::OutputUnit& out, const Clocks& clocks) {
  scans::FinalScanSetup setup;
  setup.radkind = d.beam.radkind;
  setup.grid = grid_of(d.scan);
  setup.havescan = d.havescan;
  setup.Iprimscan = d.engine.icalcsum;
  setup.thetasum = d.engine.thetasum;
  // The comparison starts from the measured primary intensity as the passes left it (for a
  // tube, scaled to the K-alpha shares).
  std::optional<scans::MeasuredStatistics> m = measured;
  // The changes go into a local copy; the caller's statistics keep the intensity as it was first
  // measured.
  if (m) {
    m->Imeasprim = d.measured.pmeas;
    m->Imeaserr = d.measured.pmeaserr;
  }
  // The null pointer stands for "no measured scan to compare". d.aint is moved out here and is not
  // to be read until the completed scan is put back below.
  scans::ScanSummary s =
      scans::summarise_scans(setup, std::move(d.aint), d.havescan == 1 && m ? &*m : nullptr);
  d.aint = std::move(s.calc.aint);
  // From here on the field holds the mean angle from the summary instead of the value the passes
  // left, so a second call would start from the wrong quantity.
  d.engine.thetasum = s.mean_primary_theta;
  if (s.comparison) {
    d.measured = {s.comparison->Imeasprim, s.comparison->Imeaserr};
    // Dereferencing m relies on a comparison being made only when a measured scan was passed in.
    report::write_scan_comparison(out, *m, *s.comparison);
    write_time_lines(d.time_lines, out, clocks);
  }
  if (d.scan.zsw1 > 0) report::write_calculated_scan_statistics(out, s.calc);
  report::write_scan_range(out, d.scan.psia, d.scan.psie, d.scan.zsw, d.scan.nnn);
  ScanFigures f;
  f.Iprimscan = s.calc.Iprimscan;
  f.Imaxcalc = s.calc.Imaxcalc;
  f.Imincalc = s.calc.Imincalc;
  // The observed extremes are filled in whenever statistics exist, even if havescan is not 1 and
  // no comparison was made.
  if (m) {
    f.Imaxobs = m->Imaxobs;
    f.Iminobs = m->Iminobs;
    f.sigmaxobs = m->sigmaxobs;
    f.sigminobs = m->sigminobs;
  }
  if (s.comparison) f.psishift = s.comparison->psishift;
  return f;
}

// Uses the same formatter arguments as the file, the grid and d.aint, so it gives the completed
// scan only after scan_statistics_after_passes.
std::string calculated_scan_text(const RunState& d) {
  textio::StringOutput text;
  scans::write_calculated_scan(text, grid_of(d.scan), d.aint);
  return text.text();
}

bool write_calculated_scan(RunState& d, const std::string& calculated_name, textio::UnitTable& units,
                           textio::OutputUnit& out, const RunOptions& options) {
  const std::string path = resolve_deck_name(calculated_name, options);
  if (units.outputs_in_memory()) {
    // The place is taken; its text is formatted from the result (calculated_scan_text).
    constexpr int kCalculatedScanUnit = 12;
    // Opening and closing at once only tests that the name can be taken as an output; no line is
    // written to the unit. A refusal falls through to the same error as a failed write to disk.
    if (units.open_output(kCalculatedScanUnit, path, textio::OpenMode::Replace) == textio::kReadOk) {
      units.close(kCalculatedScanUnit);
      return true;
    }
  } else if (scans::write_calculated_scan_file(path, grid_of(d.scan), d.aint, units.inputs())) {
    return true;
  }
  // the name holds its 72 characters (or more)
  return end_run_with(d, out, {DiagnosticCode::CalculatedScanNotOpened},
                      [&](textio::OutputUnit& o) { write_file_not_opened(calculated_name, o); },
                      output_refusal(calculated_name, path, units));
}

}  // namespace korva

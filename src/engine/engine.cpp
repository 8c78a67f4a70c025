// The multiple-diffraction engine: the wavelength passes of a run, from the search to the pass report.
#include "engine/engine.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/event_intensity.h"
#include "engine/event_list.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "engine/scan_profile.h"
#include "run/zeit.h"
#include "textio/write.h"

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void write_unreachable(textio::OutputUnit& out) {
  static const textio::Layout message(R"(/, /, /, " The wavelength is to large", /, )"
                                      R"(" the primary reflection is outside of the Ewald-sphere !!")");
  textio::write(out, message, {});
}

void write_broadening_undefined(textio::OutputUnit& out) {
  static const textio::Layout message(
      R"(/, /, " The psi broadening cannot be calculated:", /, )"
      R"(" sin((eta+divers)/2) is greater than cos(theta) of the primary reflection,", /, )"
      R"(" please reduce eta or divers on the fifth input line")");
  textio::write(out, message, {});
}

struct PassResult {
  bool ok = true;
  float icalc = 0;
};

// One wavelength pass: primary reflection, search, event list, scan, report, elapsed time.
PassResult run_pass(intensity_data& d, int pass, const ReciprocalMetric& g, StructureFactorCache& sf,
                    textio::OutputUnit& out, const Clocks& clocks, const EngineOptions& options) {
  PassResult result;
  EngineStats* stats = options.stats;
  double theta = 0;
  if (!primary_bragg_angle(d, d.lam, theta)) {
    write_unreachable(out);
    result.ok = false;
    return result;
  }
  PassConstants pc = pass_constants(d, pass, d.lam, d.dlam, d.wgt, theta);
  PrimaryPass pp = primary_reflection(d, pc, theta);
  if (!psi_broadening(d, theta, pp.W)) {
    write_broadening_undefined(out);
    result.ok = false;
    return result;
  }
  static const textio::Layout empty_lines("/,/");
  textio::write(out, empty_lines, {});

  const ScanGrid grid{d.psia, d.zsw, d.nstep};
  const bool scan_on = d.zsw1 > 0 && d.nstep >= 0 && !d.aint.empty();
  std::vector<ScanEvent> scan_events;
  EventList list;
  std::int64_t pairs = 0;
  double intensity_s = 0;
  const bool timing = stats != nullptr;
  sf.timing = timing;
  const double sf_before = sf.seconds;
  bool overflow = false;

  auto t_search = Clock::now();
  pairs = search_events(d, g, pc, sf, [&](const EventPair& ev) {
    auto t0 = timing ? Clock::now() : Clock::time_point{};
    EventIntensity ei = event_intensity(d, pc, pp, ev);
    bool keep = store_event(d, list, ev.psi_plus, ei.Isel, make_record(pp, pc, ev, ei, 1, ev.psi_plus), out) &&
                store_event(d, list, ev.psi_minus, ei.Isel, make_record(pp, pc, ev, ei, 2, ev.psi_minus), out);
    if (!keep) {
      overflow = true;
      return false;
    }
    if (scan_on && ei.Isel > d.dru001) {
      make_scan_events(grid, d.nnn, ev, ei, pp, scan_events);
      d.nadded += 2;
    }
    if (timing) intensity_s += since(t0);
    return true;
  });
  const double search_total = since(t_search);
  if (stats) {
    const double sf_s = sf.seconds - sf_before;
    stats->pairs += pairs;
    stats->structure_factor_s += sf_s;
    stats->intensity_s += intensity_s;
    stats->search_s += search_total - sf_s - intensity_s;
    stats->reflections = static_cast<std::int64_t>(sf.size());
  }
  if (overflow) {
    result.ok = false;
    return result;
  }

  PassSummary ps;
  ps.pass = pass;
  ps.hmax = pc.hmax;
  ps.kmax = pc.kmax;
  ps.lmax = pc.lmax;
  ps.nevents = static_cast<std::int32_t>(2 * pairs);
  constexpr double pi = 3.1415927;
  ps.prager = static_cast<std::int32_t>(
      std::trunc(4 * pi * pi * d.vol * std::cos(theta) / (static_cast<double>(pc.lam) * pc.lam * pc.lam)));
  d.thetasum += pp.theta_deg;
  if (d.phirad > 3.1415927f) d.phirad -= 6.2831855f;

  auto t_scan = Clock::now();
  if (scan_on) accumulate_scan(d.aint, grid, scan_events, d.nnn, options.threads);
  if (stats) {
    stats->scan_s += since(t_scan);
    stats->events += ps.nevents;
    stats->scan_events += static_cast<std::int64_t>(scan_events.size());
    stats->steps = d.nstep + 1;
  }

  auto t_report = Clock::now();
  write_pass_report(d, ps, pp, list, out);
  zeit(d, out, clocks);
  if (stats) stats->report_s += since(t_report);
  result.icalc = pp.Icalc;
  return result;
}

}  // namespace

bool run_engine(intensity_data& d, textio::OutputUnit& out, const Clocks& clocks,
                const EngineOptions& options) {
  const ReciprocalMetric g = reciprocal_metric(d);
  reference_direction(d, g);
  if (d.ubread == 1) upsi(d, d.refx, d.refy, d.refz, d.ub);
  d.icalcsum = 0;
  d.psilam.clear();
  StructureFactorCache sf;

  const int passes = d.radkind == 0 ? 2 : 1;
  d.lam = d.alam1;
  d.dlam = d.dlam1;
  d.wgt = d.flam1;
  for (int pass = 1; pass <= passes; ++pass) {
    d.npass = pass;
    PassResult r = run_pass(d, pass, g, sf, out, clocks, options);
    if (!r.ok) return false;
    d.icalcsum += r.icalc;
    if (pass < passes) {
      d.lam = d.alam2;
      d.dlam = d.dlam2;
      d.wgt = d.flam2;
    }
  }
  return true;
}

}  // namespace korva

// The multiple-diffraction engine: the wavelength passes of a run, from the search to the pass report.
#include "engine/engine.h"

#include <chrono>
#include <cmath>

#include "crystal/angles.h"
#include "engine/event_intensity.h"
#include "engine/event_search.h"
#include "engine/scan_profile.h"

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The state that one run of the engine carries from pass to pass.
struct PassContext {
  const EngineInputs& in;
  StructureFactorCalculator& calculator;
  std::vector<float>& aint;
  const EngineOptions& options;
  const ReciprocalMetric g;
  StructureFactorCache sf;
  EngineResults& results;
  PrimaryReflection primary;  // its phase is folded after the first pass's search
};

// Operative reflections by the Prager formula.
std::int32_t prager_count(float vol, double theta, float lam) {
  return static_cast<std::int32_t>(
      std::trunc(4 * kPiRounded * kPiRounded * vol * std::cos(theta) / (static_cast<double>(lam) * lam * lam)));
}

void add_search_times(EngineStats* stats, StructureFactorCache& sf, double sf_before, double search_total,
                      double intensity_s, std::int64_t pairs) {
  if (!stats) return;
  const double sf_s = sf.seconds - sf_before;
  stats->pairs += pairs;
  stats->structure_factor_s += sf_s;
  stats->intensity_s += intensity_s;
  stats->search_s += search_total - sf_s - intensity_s;
  stats->reflections = static_cast<std::int64_t>(sf.size());
}

// One wavelength pass: primary reflection, search, event list, scan, report callback.
EngineOutcome run_pass(PassContext& ctx, int pass) {
  const EngineInputs& in = ctx.in;
  EngineStats* stats = ctx.options.stats;
  const WavelengthPass wave = wavelength_pass(in.beam, pass);
  const std::optional<double> bragg = primary_bragg_angle(ctx.primary, wave.lam);
  if (!bragg) return EngineOutcome::PrimaryUnreachable;
  const double theta = *bragg;
  const PassConstants pc = pass_constants(in.cell, ctx.primary, ctx.g, wave, theta);
  PrimaryPass pp = primary_reflection(in.beam, in.sample, ctx.primary, pc, theta);
  const std::optional<float> W = psi_broadening(in.sample.eta, in.beam.divers, theta);
  if (!W) return EngineOutcome::BroadeningUndefined;
  pp.W = *W;

  const ScanGrid grid{in.scan.psia, in.scan.zsw, in.scan.nstep};
  const bool scan_on = in.scan.zsw1 > 0 && in.scan.nstep >= 0 && !ctx.aint.empty();
  const PsiFrame frame{ctx.results.psid, in.beam.radkind, in.scan.psia};
  std::vector<ScanEvent> scan_events;
  EventList list;
  double intensity_s = 0;
  const bool timing = stats != nullptr;
  ctx.sf.timing = timing;
  const double sf_before = ctx.sf.seconds;
  bool overflow = false;
  EngineProgress progress{pass, in.beam.passes(), 0, 0, 0};
  const auto& report_progress = ctx.options.on_progress;
  const std::atomic<bool>* stop = ctx.options.stop;
  auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  std::function<bool(double)> on_row;
  if (report_progress || stop)
    on_row = [&](double share) {
      progress.search = share;
      if (report_progress) report_progress(progress);
      return !stopped();
    };

  auto t_search = Clock::now();
  const std::int64_t pairs = search_events(
      ctx.primary, ctx.results.reference, frame, ctx.g, pc, ctx.sf, ctx.calculator, [&](const EventPair& ev) {
        auto t0 = timing ? Clock::now() : Clock::time_point{};
        const EventIntensity ei = event_intensity(in.beam, in.sample, ctx.primary, pc, pp, ev);
        const bool keep =
            store_event(in.scan, list, ev.psi_plus, ei.Isel, make_record(pp, pc, ev, ei, 1, ev.psi_plus)) &&
            store_event(in.scan, list, ev.psi_minus, ei.Isel, make_record(pp, pc, ev, ei, 2, ev.psi_minus));
        if (!keep) {
          overflow = true;
          return false;
        }
        progress.events += 2;
        if (scan_on && ei.Isel > in.scan.dru001) {
          make_scan_events(grid, in.scan.nnn, ev, ei, pp, scan_events);
          ctx.results.nadded += 2;
        }
        if (timing) intensity_s += since(t0);
        return true;
      },
      on_row);
  progress.search = 1;
  add_search_times(stats, ctx.sf, sf_before, since(t_search), intensity_s, pairs);
  if (stopped()) return EngineOutcome::Stopped;
  if (overflow) return EngineOutcome::TooManyEvents;

  PassSummary ps;
  ps.pass = pass;
  ps.hmax = pc.hmax;
  ps.kmax = pc.kmax;
  ps.lmax = pc.lmax;
  ps.nevents = static_cast<std::int32_t>(2 * pairs);
  ps.prager = prager_count(in.metric.vol, theta, pc.lam);
  ctx.results.thetasum += pp.theta_deg;
  if (ctx.primary.phirad > kPiF) ctx.primary.phirad -= kTwoPiF;

  auto t_scan = Clock::now();
  std::function<void(double)> on_slice;
  if (report_progress)
    on_slice = [&](double share) {
      progress.scan = share;
      report_progress(progress);
    };
  if (scan_on && !accumulate_scan(ctx.aint, grid, scan_events, in.scan.nnn, ctx.options.threads, on_slice, stop))
    return EngineOutcome::Stopped;
  progress.scan = 1;
  if (report_progress) report_progress(progress);
  if (stats) {
    stats->scan_s += since(t_scan);
    stats->events += ps.nevents;
    stats->scan_events += static_cast<std::int64_t>(scan_events.size());
    stats->steps = in.scan.nstep + 1;
  }

  if (in.scan.drumin > 0) sort_by_psi(list);
  if (pass == 1) {
    for (const EventRecord& r : list.records) ctx.results.psilam.push_back(psi_lambda_row(r));
    ctx.results.ninrange1 = list.ninrange;
    ctx.results.nlisted1 = list.nlisted;
  }
  auto t_report = Clock::now();
  if (ctx.options.on_pass)
    ctx.options.on_pass(PassReport{ps, pc, pp, list, ctx.results.reference, ctx.results.psid,
                                   ctx.primary.phirad});
  if (stats) stats->report_s += since(t_report);
  ctx.results.icalcsum += pp.Icalc;
  return EngineOutcome::Complete;
}

}  // namespace

EngineResults run_engine(const EngineInputs& in, StructureFactorCalculator& calculator,
                         std::vector<float>& aint, const EngineOptions& options) {
  EngineResults results;
  PassContext ctx{in, calculator, aint, options, reciprocal_metric(in.metric), {}, results, in.primary};
  results.reference = reference_direction(ctx.g, in.primary);
  if (in.ub) results.psid = diffractometer_psi_offset(*in.ub, in.primary, results.reference);
  for (int pass = 1; pass <= in.beam.passes(); ++pass) {
    results.npass = pass;
    results.outcome = run_pass(ctx, pass);
    if (results.outcome != EngineOutcome::Complete) break;
  }
  results.phirad = ctx.primary.phirad;
  return results;
}

}  // namespace korva

// The multiple-diffraction engine: the wavelength passes of a run, from the search to the pass report.
#include "engine/engine.h"

#include <functional>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "crystal/angles.h"
#include "engine/event_intensity.h"
#include "engine/event_screen.h"
#include "engine/event_search.h"
#include "engine/large_pages.h"
#include "engine/scan_profile.h"
#include "engine/work_pool.h"

namespace korva {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Operative reflections by the Prager formula.
std::int32_t prager_count(float vol, double theta, float lam) {
  return static_cast<std::int32_t>(
      std::trunc(4 * kPiRounded * kPiRounded * vol * std::cos(theta) / (static_cast<double>(lam) * lam * lam)));
}

// A pair with at least one listed event, as a search task hands it on: with its place among the
// task's pairs, so that the counts up to it are known when the list overflows there.
struct ListedPair {
  EventPair ev;
  EventIntensity ei;
  bool plus = false, minus = false;  // which of its events are listed
  std::int64_t before = 0;           // pairs of the task before it
  std::int64_t added_before = 0;     // of those, pairs added to the scan
};

// What one search task finds: its counts, its pairs with listed events and the scan events of
// its pairs, each in search order. The slots are kept from batch to batch (and pass to pass), so
// their vectors keep their room; the tasks' scan events take it from one arena of huge pages (a
// few MB touched in all).
using TaskScanEvents = std::vector<ScanEvent, ArenaAllocator<ScanEvent>>;
constexpr std::size_t kTaskArenaBytes = std::size_t{64} << 20;  // address space; only what is used is touched

// On cache lines of its own: a search task writes its counts at every pair, while the tasks
// beside it in the batch run on other threads.
struct alignas(64) TaskFinds {
  explicit TaskFinds(BumpArena* arena) : scan(ArenaAllocator<ScanEvent>(arena)) {}
  std::int64_t pairs = 0;     // surviving pairs
  std::int64_t added = 0;     // pairs whose events go into the scan
  std::int32_t ninrange = 0;  // events in range
  float strongest = 0;        // largest Isel in range (strongest_only)
  std::vector<float> top;     // the largest Isel of the events in range (strongest_only)
  std::vector<ListedPair> listed;
  TaskScanEvents scan;
  void clear() {
    pairs = added = 0;
    ninrange = 0;
    strongest = 0;
    top.clear();
    listed.clear();
    scan = TaskScanEvents(scan.get_allocator());  // its room back to the arena, for whichever task grows next
  }
};

// The state that one run of the engine carries from pass to pass.
struct PassContext {
  const EngineInputs& in;
  StructureFactorCalculator& calculator;
  std::vector<float>& aint;
  const EngineOptions& options;
  const ReciprocalMetric g;
  StructureFactorCache sf;
  EngineResults& results;
  WorkPool& pool;
  PrimaryReflection primary;  // its phase is folded after the first pass's search
  BumpArena task_arena{kTaskArenaBytes};
  // What the tasks of a batch find, slot by slot: two sets, since one batch is searched while
  // the finds of the one before are listed and added to the scan.
  std::array<std::vector<TaskFinds>, 2> found = {};
};

constexpr std::int64_t kTriplesPerTask = 1 << 12;  // index triples of one search task (its finds are held until taken)
// Scan slices per thread in a job: few, since each slice goes through all of the batch's events;
// the search tasks beside them even out the threads.
constexpr std::int32_t kScanSlicesPerThread = 2;

// Seconds of the tasks (thread-seconds) split into their stages.
struct TaskTimes {
  std::mutex mutex;
  double task = 0, intensity = 0, list = 0, scan = 0;
  void add(double& to, double s) {
    std::lock_guard<std::mutex> lock(mutex);
    to += s;
  }
};

// The tasks of one job of the pool: the listing of the batch searched before (kListTask), the
// scan's slices for its events (-1 - slice) and the search tasks of the next batch (0, 1, ...).
// Slices and search tasks take turns, so that the scan's vector arithmetic and the search's
// scalar work run side by side on the two threads of a core.
constexpr std::int32_t kListTask = std::numeric_limits<std::int32_t>::min();
std::vector<std::int32_t> job_tasks(bool list, std::int32_t search_tasks, std::int32_t scan_slices) {
  std::vector<std::int32_t> order;
  order.reserve(static_cast<std::size_t>(search_tasks + scan_slices + 1));
  if (list) order.push_back(kListTask);
  std::int32_t s = 0, v = 0;
  while (s < search_tasks || v < scan_slices) {
    const bool slice = v < scan_slices && (s == search_tasks || std::int64_t{v} * search_tasks <= std::int64_t{s} * scan_slices);
    order.push_back(slice ? -1 - v++ : s++);
  }
  return order;
}

// The largest indices of the run's reflections: the secondaries within every pass's index box
// and their couplings h - h'.
IndexBounds run_index_bounds(const EngineInputs& in) {
  IndexBounds b;
  for (int pass = 1; pass <= in.beam.passes(); ++pass) {
    const IndexBox box = index_box(in.cell, wavelength_pass(in.beam, pass).lam);
    b.h = std::max(b.h, box.hmax + std::abs(in.primary.h));
    b.k = std::max(b.k, box.kmax + std::abs(in.primary.k));
    b.l = std::max(b.l, box.lmax + std::abs(in.primary.l));
  }
  return b;
}

// Keeps the kMaxListed + 1 largest values of `top` once it holds twice as many (the order is lost).
void keep_largest(std::vector<float>& top, bool now = false) {
  constexpr std::size_t keep = kMaxListed + 1;
  if (top.size() <= keep || (!now && top.size() < 2 * keep)) return;
  std::nth_element(top.begin(), top.begin() + (keep - 1), top.end(), std::greater<float>());
  top.resize(keep);
}

// One wavelength pass: primary reflection, search, event list, scan, report callback.
// The search runs in batches of tasks of whole rows on the pool's threads. A batch's pairs are
// taken in search order (event list, counts) and its scan events go into the scan while the next
// batch is searched, so that memory does not grow with the events.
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
  std::int64_t scan_event_count = 0;
  EventList list;
  std::vector<float> pass_top;  // strongest_only: the largest Isel in range of the pass
  const bool timing = stats != nullptr;
  ctx.sf.timing = timing;
  const double sf_before = ctx.sf.seconds();
  EngineProgress progress{pass, in.beam.passes(), 0, 0, 0};
  const auto& report_progress = ctx.options.on_progress;
  const std::atomic<bool>* stop = ctx.options.stop;
  auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  std::optional<ScanAccumulator> scan;
  if (scan_on) scan.emplace(ctx.aint, grid, in.scan.nnn);

  const std::int64_t rows = search_rows(pc);
  const std::int64_t row_length = 2 * static_cast<std::int64_t>(pc.lmax) + 1;
  const std::int64_t rows_per_task = std::max<std::int64_t>(1, kTriplesPerTask / row_length);
  const std::int64_t tasks_per_batch = 16 * ctx.pool.size();  // small tasks: little idle time before each batch ends
  for (std::vector<TaskFinds>& slots : ctx.found)
    if (slots.size() < static_cast<std::size_t>(tasks_per_batch))
      slots.resize(static_cast<std::size_t>(tasks_per_batch), TaskFinds(&ctx.task_arena));
  const ScreenConstants screen = screen_constants(in.beam, in.sample, ctx.primary, pc, pp, in.scan, frame,
                                                  ctx.results.reference, ctx.g,
                                                  unused_isel(in.scan, scan_on, true), unused_isel(in.scan, scan_on, false));
  TaskTimes times;
  std::int64_t pairs = 0;
  bool overflow = false;
  auto t_search = Clock::now();

  // Search task t of the batch from row r0 (of `batch_rows` rows) into its slot `out`.
  auto search_task = [&](std::int64_t t, std::int64_t row0, std::int64_t batch_rows, TaskFinds& out) {
    auto t0 = timing ? Clock::now() : Clock::time_point{};
    double intensity_s = 0;
    out.clear();
    const std::int64_t r0 = row0 + t * rows_per_task, r1 = std::min(row0 + batch_rows, r0 + rows_per_task);
    // A pair that the screen cannot settle: its exact angles, intensities (Bragg angles only
    // when it has some), scan events and listed events.
    auto take_exact = [&](const PairCrossing& x, const PairFactors& factors) {
      EventPair ev = make_event_pair_geometry(ctx.results.reference, frame, ctx.g, pc, x, factors);
      const bool in_plus = event_in_range(in.scan, ev.psi_plus);
      const bool in_minus = event_in_range(in.scan, ev.psi_minus);
      out.ninrange += static_cast<std::int32_t>(in_plus) + static_cast<std::int32_t>(in_minus);
      const float floor = unused_isel(in.scan, scan_on, in_plus || in_minus);
      const std::optional<EventIntensity> ei = event_intensity_above(in.beam, in.sample, ctx.primary, pc, pp, ev, floor);
      if (ctx.options.strongest_only) {
        if (ei && (in_plus || in_minus)) {
          out.strongest = std::max(out.strongest, ei->Isel);
          for (int n = int(in_plus) + int(in_minus); n > 0; --n) out.top.push_back(ei->Isel);
          keep_largest(out.top);
        }
        ++out.pairs;
        return;
      }
      if (ei) set_bragg_angles(ev, pc);
      const bool added = ei && scan_on && ei->Isel > in.scan.dru001;
      if (added) {
        ScanEvent pair[2];
        make_scan_event_pair(grid, in.scan.nnn, ev, *ei, pp, pair);
        out.scan.insert(out.scan.end(), std::begin(pair), std::end(pair));
      }
      if (ei && (in_plus || in_minus) && event_strong(in.scan, ei->Isel))
        out.listed.push_back({ev, *ei, in_plus, in_minus, out.pairs, out.added});
      ++out.pairs;
      out.added += added;
    };
    // Most pairs are only counted: the screen tells them, a batch at a time, from their
    // structure factors and approximate angles. The pairs are taken in search order.
    ScreenBatch batch;
    PairCrossing crossings[kScreenBatch];
    PairFactors factors[kScreenBatch];
    std::int8_t screened[kScreenBatch];
    std::size_t held = 0;
    auto take_batch = [&] {
      auto ti = timing ? Clock::now() : Clock::time_point{};
      screen_pairs(screen, batch, held, screened);
      for (std::size_t i = 0; i < held; ++i) {
        if (screened[i] >= 0) {
          out.ninrange += screened[i];
          ++out.pairs;
        } else {
          take_exact(crossings[i], factors[i]);
        }
      }
      held = 0;
      if (timing) intensity_s += since(ti);
    };
    search_crossings(ctx.primary, ctx.g, pc, r0, r1, [&](const PairCrossing& x) {
      const PairFactors f = pair_structure_factors(ctx.primary, ctx.g, ctx.sf, ctx.calculator, x);
      put_crossing(batch, held, x, f);
      crossings[held] = x;
      factors[held] = f;
      if (++held == kScreenBatch) take_batch();
      return true;
    });
    take_batch();
    if (timing) {
      times.add(times.task, since(t0));
      times.add(times.intensity, intensity_s);
    }
  };

  // The pairs of a searched batch in search order: the event list and the counts.
  auto list_batch = [&](const std::vector<TaskFinds>& slots, std::int64_t ntasks) {
    auto t0 = timing ? Clock::now() : Clock::time_point{};
    for (std::int64_t t = 0; t < ntasks && !overflow; ++t) {
      const TaskFinds& task = slots[static_cast<std::size_t>(t)];
      for (const ListedPair& f : task.listed) {
        const EventPair& ev = f.ev;
        const EventIntensity& ei = f.ei;
        const bool keep = (!f.plus || list_event(list, [&] { return make_record(pp, pc, ev, ei, 1, ev.psi_plus); })) &&
                          (!f.minus || list_event(list, [&] { return make_record(pp, pc, ev, ei, 2, ev.psi_minus); }));
        if (!keep) {
          // The counts as they stand at the pair that overflows the list (the pair itself counted).
          overflow = true;
          pairs += f.before + 1;
          progress.events += 2 * f.before;
          ctx.results.nadded += static_cast<std::int32_t>(2 * f.added_before);
          break;
        }
      }
      if (overflow) break;
      ctx.results.strongest = std::max(ctx.results.strongest, task.strongest);
      if (ctx.options.strongest_only) {
        pass_top.insert(pass_top.end(), task.top.begin(), task.top.end());
        keep_largest(pass_top);
      }
      pairs += task.pairs;
      progress.events += 2 * task.pairs;
      ctx.results.nadded += static_cast<std::int32_t>(2 * task.added);
      list.ninrange += task.ninrange;
    }
    if (timing) times.add(times.list, since(t0));
  };

  // Slice `slice` of the scan gets the scan events of a searched batch, task by task in order.
  std::atomic<bool> scan_stopped{false};
  auto scan_slice = [&](const std::vector<TaskFinds>& slots, std::int64_t ntasks, std::int32_t slice,
                        std::int32_t slices) {
    if (stopped()) {
      scan_stopped.store(true, std::memory_order_relaxed);
      return;
    }
    auto t0 = timing ? Clock::now() : Clock::time_point{};
    for (std::int64_t t = 0; t < ntasks; ++t) scan->add_to_slice(slots[static_cast<std::size_t>(t)].scan, slice, slices);
    if (timing) times.add(times.scan, since(t0));
  };

  // Each job of the pool searches a batch while the batch searched before is listed and added
  // to the scan; a last job takes the last batch's finds.
  std::int64_t row0 = 0, listed_tasks = 0;  // rows searched, search tasks of the batch to list
  for (int side = 0; !overflow && (row0 < rows || listed_tasks > 0); side ^= 1) {
    progress.search = static_cast<double>(row0) / static_cast<double>(rows);
    if (scan_on) progress.scan = progress.search;
    if (report_progress) report_progress(progress);
    if (stopped()) return EngineOutcome::Stopped;
    const std::int64_t batch_rows = std::min(rows - row0, rows_per_task * tasks_per_batch);
    const std::int64_t ntasks = (batch_rows + rows_per_task - 1) / rows_per_task;
    std::vector<TaskFinds>& into = ctx.found[static_cast<std::size_t>(side)];
    const std::vector<TaskFinds>& from = ctx.found[static_cast<std::size_t>(side ^ 1)];
    std::int64_t from_events = 0;
    for (std::int64_t t = 0; t < listed_tasks; ++t) from_events += static_cast<std::int64_t>(from[static_cast<std::size_t>(t)].scan.size());
    const std::int32_t slices = scan_on && from_events > 0 ? scan->slices(kScanSlicesPerThread * ctx.pool.size()) : 0;
    const std::vector<std::int32_t> tasks = job_tasks(listed_tasks > 0, static_cast<std::int32_t>(ntasks), slices);
    const std::int64_t from_tasks = listed_tasks;
    ctx.pool.run(static_cast<std::int64_t>(tasks.size()), [&](std::int64_t i) {
      const std::int32_t task = tasks[static_cast<std::size_t>(i)];
      if (task == kListTask) list_batch(from, from_tasks);
      else if (task < 0) scan_slice(from, from_tasks, -1 - task, slices);
      else search_task(task, row0, batch_rows, into[static_cast<std::size_t>(task)]);
    });
    if (slices > 0) scan_event_count += from_events;
    if (slices > 0 && ctx.options.scan_events)
      for (std::int64_t t = 0; t < from_tasks; ++t) {
        const auto& added = from[static_cast<std::size_t>(t)].scan;
        ctx.options.scan_events->insert(ctx.options.scan_events->end(), added.begin(), added.end());
      }
    if (scan_stopped.load()) return EngineOutcome::Stopped;
    row0 += batch_rows;
    listed_tasks = ntasks;
  }
  progress.search = 1;
  if (stats) {
    const double sf_s = ctx.sf.seconds() - sf_before;
    stats->pairs += pairs;
    stats->structure_factor_s += sf_s;
    stats->intensity_s += times.intensity + times.list;
    // The structure-factor time is sampled, so the difference is an estimate; never below 0.
    stats->search_s += std::max(0.0, (timing ? times.task : since(t_search)) - sf_s - times.intensity);
    stats->reflections = static_cast<std::int64_t>(ctx.sf.size());
    stats->representatives = static_cast<std::int64_t>(ctx.sf.representatives());
  }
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

  if (scan_on) scan->finish(ctx.aint);
  progress.scan = 1;
  if (report_progress) report_progress(progress);
  if (stats) {
    stats->scan_s += times.scan;
    stats->events += ps.nevents;
    stats->scan_events += scan_event_count;
    stats->steps = in.scan.nstep + 1;
  }

  if (ctx.options.strongest_only) {
    keep_largest(pass_top, true);
    if (pass_top.size() > static_cast<std::size_t>(kMaxListed))
      ctx.results.listing_floor =
          std::max(ctx.results.listing_floor, *std::min_element(pass_top.begin(), pass_top.end()));
    return EngineOutcome::Complete;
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
  // The fast kernel of the crystal as it is now, before any thread uses it.
  const IndexBounds bounds = run_index_bounds(in);
  calculator.refresh(bounds);
  WorkPool pool(options.threads);
  PassContext ctx{in, calculator, aint, options, reciprocal_metric(in.metric), {}, results, pool, in.primary};
  ctx.sf.hold(bounds);  // every reflection is met as a secondary and as a coupling, in every pass
  const AzimuthFrame frame = azimuth_frame(ctx.g, in.primary, in.ub, in.azimuth ? *in.azimuth : AzimuthChoice{});
  results.reference = frame.reference;
  results.psid = frame.psid;
  for (int pass = 1; pass <= in.beam.passes(); ++pass) {
    results.npass = pass;
    results.outcome = run_pass(ctx, pass);
    if (results.outcome != EngineOutcome::Complete) break;
  }
  results.phirad = ctx.primary.phirad;
  return results;
}

}  // namespace korva

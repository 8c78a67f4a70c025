// The psi-energy map of a deck: read the deck (in memory), prepare every energy (beam, xraylib
// dispersion and attenuation), compute the map, and write its page and CSV when asked.
#include "run/energy_map_run.h"
#include "run/polarisation_option.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "crystal/angles.h"
#include "engine/work_pool.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "plot/map_page.h"
#include "run/deck_model.h"
#include "run/run_state.h"
#include "run/korva.h"
#include "run/map_csv.h"
#include "run/page_conversion.h"
#include "run/radiation.h"
#include "textio/atomic_file.h"
#include "textio/read.h"

namespace korva {

namespace {

// The deck read as a run reads it (no file is opened or written). None when the deck has an
// error (its diagnostics are in `status`).
std::unique_ptr<RunState> read_deck_in_memory(const std::string& text, RunStatus& status) {
  std::istringstream in(text);
  textio::StreamSource deck(in);
  const DeckModel model = read_deck_model(deck);
  // The caller gets its own copy of the state, which it may change: energy_map_run fills in the
  // metric and the sphere's cross-section and volume there.
  if (model.complete() && model.state) return std::make_unique<RunState>(*model.state);
  if (model.state) status = model.state->status;
  // A null return has to come with a failed status, because energy_map_run returns its result at
  // once without adding a message. A deck that gave no diagnostic of its own gets this one.
  if (!status.failed()) status.fail({DiagnosticCode::DeckRead, 1, 0, "the deck is empty"});
  return nullptr;
}


std::string beam_text(const Beam& b) {
  if (b.radkind == 1) return "synchrotron, polarised normal to the scattering plane";
  if (b.radkind == 2) return "synchrotron, polarised in the scattering plane";
  return "unpolarised";
}

// Beam, attenuation and dispersion at every energy; the message when one cannot be had.
std::optional<std::vector<MapEnergy>> prepare_energies(const RunState& d, const std::vector<double>& kevs,
                                                       const PolarisationRequest& polarisation, RunStatus& status) {
  std::vector<MapEnergy> out;
  out.reserve(kevs.size());
  char text[200];
  for (double kev : kevs) {
    MapEnergy e;
    e.kev = static_cast<float>(kev);
    // The wavelength is rounded to float here, and run_kev below is worked back from the rounded
    // value. Beam and tables therefore refer to the same wavelength, even where run_kev differs
    // from kev in its last digits.
    const float lam = static_cast<float>(wavelength_of_energy(kev));
    const std::optional<Beam> beam = beam_at_wavelength(d.beam, lam, d.metric.vol);
    if (!beam) {
      std::snprintf(text, sizeof text, "the monochromator reflection of the deck cannot be reached at %.4f keV", kev);
      status.fail({DiagnosticCode::MapEnergy, 4, 0, text});
      return std::nullopt;
    }
    e.beam = *beam;
    // The request is applied to the fresh beam of this energy, so it has to follow the copy above;
    // applied earlier, it would be overwritten. The requested polarisation is thus worked out anew
    // for each wavelength.
    if (std::string problem; !apply_polarisation(e.beam, polarisation, problem)) {
      status.fail({DiagnosticCode::Polarisation, 0, 0, problem + " (at " + std::to_string(kev) + " keV)"});
      return std::nullopt;
    }
    // The energy of the wavelength as a run of the deck at that wavelength takes it.
    const float run_kev = static_cast<float>(energy_of_wavelength(lam));
    const TableDispersion t = table_dispersion(d.tables, run_kev);
    const auto a = cell_attenuation(d.tables, run_kev, d.metric.vol);
    // One element without data at one energy ends the whole map: the energies gathered so far are
    // dropped, so a list that is returned has an entry for every requested energy, in the same
    // order.
    if (!t.ok() || !a) {
      std::snprintf(text, sizeof text, "xraylib has no f', f'' or attenuation for an element of the deck at %.4f keV",
                    kev);
      status.fail({DiagnosticCode::XraylibMissing, 8, 0, text});
      return std::nullopt;
    }
    e.fp = t.fp;
    e.fpp = t.fpp;
    e.mu = a->mu;
    out.push_back(std::move(e));
  }
  return out;
}

// The file written whole (textio/atomic_file.h); the error text when it cannot be.
std::string write_text_file(const std::string& path, const std::string& text, const std::vector<std::string>& inputs) {
  const textio::FileWrite w = textio::write_file_whole(path, text, inputs);
  return w ? std::string() : w.why;
}

// The page and its conversion (a child process) while the CSV, begun as soon as the map was
// computed, is written.
void write_outputs(const MapRequest& rq, MapResult& r, std::future<std::string>& csv) {
  std::future<PageConversion> conversion;
  std::string page_problem;
  if (!rq.page_path.empty()) {
    // The page is drawn and written on this thread while the CSV task may still be reading r.map,
    // so nothing in this function may change the map before csv.get() below.
    page_problem = write_map_page(r, rq.page_path, rq.threads, rq.inputs);
    if (page_problem.empty()) {
      r.written.push_back(rq.page_path);
      // The conversion starts only once the page is on disk, since it reads that file. The task
      // holds its own copies of the path and the stop pointer.
      if (rq.convert_page)
        conversion = std::async(std::launch::async, [path = rq.page_path, stop = rq.stop] {
          return convert_page(path, std::chrono::seconds(60), stop);
        });
      else
        remove_page_conversions(rq.page_path);
    }
  }
  // The future is valid only when a CSV was asked for, and get() on an invalid one is undefined.
  // Here get() waits for the task to end, which also ends its use of r.
  const std::string csv_problem = csv.valid() ? csv.get() : "";
  if (conversion.valid()) {
    const PageConversion c = conversion.get();
    r.written.insert(r.written.end(), c.written.begin(), c.written.end());
    r.note = c.note;
  }
  // Both tasks have finished by now. When page and CSV both fail, only the page's message is
  // reported; files already listed in r.written stay listed.
  if (!page_problem.empty() || !csv_problem.empty()) {
    r.status.fail({DiagnosticCode::FileNotWritten, 0, 0, page_problem.empty() ? csv_problem : page_problem});
    return;
  }
  if (!rq.csv_path.empty()) r.written.push_back(rq.csv_path);
}

// Six significant digits for messages: 0.1 gives "0.1" and 1e12 gives "1e+12". The text is for
// reading, not for reading back the exact value.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

bool finite_all(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

std::vector<double> map_energies(double from, double to, double step) {
  std::vector<double> out;
  if (!finite_all({from, to, step}) || !(from > 0) || !(step > 0) || !(to >= from)) return out;
  // The added thousandth of a step keeps the last energy when rounding leaves the quotient just
  // short of a whole number: 2.9995 counts as 3 steps and gives 4 energies. From 8 to 10 in steps
  // of 0.3 the quotient is 6.67, so the list has 7 energies and ends at 9.8.
  const double n = std::floor((to - from) / step + 1e-3);
  // The count is tested as a double, before the cast below, because converting a value too large
  // for int is undefined.
  if (!(n + 1 <= kMaxMapEnergies)) return out;
  // Each energy is computed from the start rather than by adding the step repeatedly, so rounding
  // errors do not pile up. The list ascends, and energy_map_run relies on that when it takes
  // back() as the highest energy.
  for (int i = 0; i <= static_cast<int>(n); ++i) out.push_back(from + i * step);
  return out;
}

int max_map_threads() { return kMaxThreadsPerCore * thread_count(0); }

// The checks run from the simplest to the most dependent and the first problem found is returned.
// Finiteness comes first so that the range tests and the division by the step work on real
// numbers.
std::string map_request_problem(const MapRequest& rq) {
  const double from = rq.kev_from, to = rq.kev_to, step = rq.kev_step;
  const std::string range = number(from) + ":" + number(to) + ":" + number(step);
  if (!finite_all({from, to, step}))
    return "energy " + range + ": every value must be a finite number of keV (FROM:TO:STEP)";
  if (from < kMinMapKev || to > kMaxMapKev)
    return "energy " + range + ": energies must lie within " + number(kMinMapKev) + " .. " + number(kMaxMapKev) +
           " keV";
  if (!(to >= from) || !(step > 0)) return "energy " + range + ": expected FROM <= TO and STEP > 0";
  // The extra half allows for rounding in the division and still agrees with map_energies: a
  // quotient of 99999.5 passes here and is floored there to 99999 steps, which is 100000 energies,
  // exactly the limit.
  if (!((to - from) / step + 1 <= kMaxMapEnergies + 0.5))
    return "energy " + range + ": " + number(std::floor((to - from) / step) + 1) + " energies, at most " +
           std::to_string(kMaxMapEnergies);
  if (rq.psi_from || rq.psi_to) {
    const float a = rq.psi_from.value_or(0), b = rq.psi_to.value_or(0);
    const std::string window = "psi " + number(a) + " .. " + number(b);
    if (!finite_all({a, b})) return window + ": expected finite degrees";
    if (!(b > a)) return window + ": expected A < B";
    if (!(b - a <= kMaxMapPsiSpan)) return window + ": at most 360 degrees wide";
  }
  // The limits are rounded to float like the threshold itself. The float nearest 1e-6 lies
  // slightly below the double 1e-6, so a comparison in double would refuse the lower limit when it
  // is given exactly. The negated form also refuses NaN.
  if (rq.threshold && !(*rq.threshold >= float(kMinThreshold) && *rq.threshold <= float(kMaxThreshold)))
    return "threshold " + number(*rq.threshold) + " counts/s: expected " + number(kMinThreshold) + " .. " +
           number(kMaxThreshold) + " counts/s (or a share of the strongest event)";
  if (!(rq.threshold_share > 0 && rq.threshold_share <= 1))
    return "threshold share " + number(rq.threshold_share) + ": expected above 0 and at most 1 (100 %)";
  if (rq.threads < 0 || rq.threads > max_map_threads())
    return "threads " + std::to_string(rq.threads) + ": expected 0 (one per core) .. " +
           std::to_string(max_map_threads());
  // The texts are read here only for the message, and the parsed request is discarded;
  // energy_map_run reads them again once the deck is known.
  std::string polarisation_problem;
  read_polarisation_request(rq.polarisation, rq.analyser, rq.channel, polarisation_problem);
  return polarisation_problem;
}

std::string write_map_page(const MapResult& r, const std::string& path, int threads,
                           const std::vector<std::string>& inputs) {
  // The page is built completely in memory before the file is touched, so drawing never leaves a
  // half-written page at the path.
  textio::StringOutput page;
  plot::draw_map_page({r.map, r.title, r.h, r.k, r.l, r.beam, r.psi_from, r.psi_to, r.threshold, r.floor, r.edges,
                       r.free, r.threshold_share, thread_count(threads)},
                      page);
  if (const std::string why = write_text_file(path, page.text(), inputs); !why.empty())
    return "cannot write the page " + path + ": " + why;
  return "";
}

std::string write_map_csv_file(const MapResult& r, const std::string& path, bool gzip, int threads,
                               const std::vector<std::string>& inputs) {
  // The writer callback leaves its message here, because it can only hand back true or false to
  // write_file_whole_by. Below, this message wins over w.why, which is used when the callback
  // itself had nothing to report.
  std::string problem;
  const textio::FileWrite w = textio::write_file_whole_by(
      path,
      [&](const std::string& temporary) {
        problem = write_map_csv(r.map, temporary, gzip, threads);
        return problem.empty();
      },
      inputs);
  if (w) return "";
  return problem.empty() ? "cannot write the CSV file " + path + ": " + w.why : problem;
}

MapResult energy_map_run(const MapRequest& rq) {
  MapResult r;
  if (const std::string problem = map_request_problem(rq); !problem.empty()) {
    r.status.fail({DiagnosticCode::MapRequest, 0, 0, problem});
    return r;
  }
  const std::vector<double> kevs = map_energies(rq.kev_from, rq.kev_to, rq.kev_step);
  // Later code calls front() and back() on this list, which is undefined for an empty one.
  if (kevs.empty()) {
    r.status.fail({DiagnosticCode::MapRequest, 0, 0, "energy: no energy in the range"});
    return r;
  }
  const std::unique_ptr<RunState> d = read_deck_in_memory(rq.deck_text, r.status);
  if (!d) return r;
  // The order matters: the primary reflection's metric is derived from the cell's, and
  // prepare_energies needs the cell volume for the beam and the attenuation.
  d->metric = cell_metric(d->cell);
  primary_metric(d->primary, d->metric);
  const float radius = d->sample.rkugel_cm;  // the sphere's cross-section and volume, as a run sets them
  d->sample.xsect = static_cast<float>(kPi14 * double(radius) * radius);
  d->sample.vsample = static_cast<float>(4.0 / 3.0 * kPi14 * double(radius) * radius * radius);
  r.title = d->title;
  r.beam = beam_text(d->beam);
  std::string unread;  // map_request_problem read the texts already
  const PolarisationRequest polarisation = read_polarisation_request(rq.polarisation, rq.analyser, rq.channel, unread);
  if (!polarisation.empty())
    r.beam = std::string(d->beam.radkind > 0 ? "synchrotron, " : "") + request_brief(polarisation, d->beam);
  r.h = d->primary.h;
  r.k = d->primary.k;
  r.l = d->primary.l;
  r.psi_from = rq.psi_from.value_or(d->scan.psia);
  r.psi_to = rq.psi_to.value_or(d->scan.psie);
  // The window is tested again because either end may now come from the deck, which
  // map_request_problem has not seen. The negated comparisons refuse NaN as well.
  if (!(r.psi_to > r.psi_from) || !(r.psi_to - r.psi_from <= kMaxMapPsiSpan)) {
    r.status.fail({DiagnosticCode::MapRequest, 0, 0,
                   "psi window " + number(r.psi_from) + " .. " + number(r.psi_to) +
                       " (the deck's): expected A < B, at most 360 degrees wide"});
    return r;
  }
  // The last energy is the highest and has the shortest wavelength, which reaches the most
  // reflections. If its index box is within the limit, those of the lower energies are too, and
  // the test comes before the costly work.
  const IndexBox box = index_box(d->cell, static_cast<float>(wavelength_of_energy(kevs.back())));
  if (box.triples() > rq.max_search_triples) {
    char text[160];
    std::snprintf(text, sizeof text, "the search at %.4f keV would go through %.3g index triples (at most %.3g)",
                  kevs.back(), box.triples(), rq.max_search_triples);
    r.status.fail({DiagnosticCode::SearchTooLarge, 0, 0, text});
    return r;
  }
  std::optional<std::vector<MapEnergy>> energies = prepare_energies(*d, kevs, polarisation, r.status);
  if (!energies) return r;

  // The energies are moved out, so the optional must not be read after this. The azimuth is passed
  // by address, so d has to outlive the computation.
  EnergyMapInputs in{d->cell, d->metric, d->symmetry, d->atoms, d->tables, d->sample, d->primary, d->ub,
                     d->scan.psia, std::move(*energies), &d->azimuth};
  EnergyMapOptions options;
  // With a threshold in counts/s the floor is known beforehand. With a share it depends on the
  // strongest event, which only the computation finds, so the product of the shares is passed on:
  // 0.05 times 0.01 keeps events down to 0.0005 of the strongest.
  if (rq.threshold)
    options.floor = *rq.threshold * rq.floor_share;
  else
    options.floor_share = rq.threshold_share * rq.floor_share;
  options.threads = rq.threads;
  options.max_points = rq.max_points;
  options.max_candidates = rq.max_secondaries;
  if (rq.scan_psi) {
    // A deck whose threshold is a share of the strongest event lets every event into the scan.
    const float scan_floor = d->drumin_fraction ? 0.0f : d->scan.dru001;
    const float zsw = d->scan.zsw > 0 ? d->scan.zsw : 1.0f;
    // The psi where the events are: folded as their psi values are.
    const float psi = fold_psi(std::remainder(*rq.scan_psi, 360.0f), d->beam.radkind, d->scan.psia);
    options.scan_at = MapScanPoint{psi, zsw, d->scan.nnn, scan_floor};
  }
  const auto t0 = std::chrono::steady_clock::now();
  r.map = compute_energy_map(in, options);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The strongest event is now known, so a share becomes counts/s: with a strongest event of 2000
  // and a share of 0.05 the threshold is 100, and a floor share of 0.01 puts the floor at 1.
  r.threshold = rq.threshold ? *rq.threshold : rq.threshold_share * r.map.strongest;
  r.threshold_share = rq.threshold ? 0.0f : rq.threshold_share;
  r.floor = r.threshold * rq.floor_share;
  // Two limits can leave the map incomplete. A candidate count above max_secondaries identifies
  // the first; otherwise the limit on event points was met, which is reported below. In both cases
  // the partial map is cleared so that it cannot be taken for a full one.
  if (r.map.incomplete && r.map.candidates > rq.max_secondaries) {
    r.status.fail({DiagnosticCode::MapTooLarge, 0, 0,
                   "the map at " + number(kevs.back()) + " keV meets more than " + std::to_string(rq.max_secondaries) +
                       " secondary reflections; narrow the energy range or lower its end"});
    r.map = EnergyMap{};
    return r;
  }
  if (r.map.incomplete) {
    r.status.fail({DiagnosticCode::MapTooLarge, 0, 0,
                   "the map would keep more than " + std::to_string(rq.max_points) + " event points (threshold " +
                       number(r.threshold) + " counts/s); raise the threshold or narrow the energy range"});
    r.map = EnergyMap{};
    return r;
  }
  // The CSV needs the map alone: it is written while the answer and the page are made.
  std::future<std::string> csv;
  // The task holds references to rq and r, so both must stay alive and r.map unchanged until it
  // ends. The statements below only read the map and fill other members of r.
  if (!rq.csv_path.empty())
    csv = std::async(std::launch::async, [&rq, &r] {
      return write_map_csv_file(r, rq.csv_path, csv_wants_gzip(rq.csv_path), rq.threads, rq.inputs);
    });
  r.free = free_intervals(r.map, r.threshold, r.psi_from, r.psi_to);
  r.strong = strong_curves(r.map, r.threshold, r.psi_from, r.psi_to);
  r.edges = absorption_edges(d->tables, kevs.front(), kevs.back());
  if (rq.stop != nullptr && rq.stop->load()) {
    r.status.fail({DiagnosticCode::Stopped, 0, 0, "the map was stopped"});
    return r;
  }
  // This call waits for the CSV task and any page conversion before it returns, so neither is
  // still running when the result goes to the caller.
  write_outputs(rq, r, csv);
  return r;
}

}  // namespace korva

// The psi-energy map of a deck: read the deck (in memory), prepare every energy (beam, xraylib
// dispersion and attenuation), compute the map, and write its page and CSV when asked.
#include "run/energy_map_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "crystal/angles.h"
#include "engine/event_search.h"
#include "plot/map_page.h"
#include "run/deck_model.h"
#include "run/intensity_data.h"
#include "run/korva.h"
#include "run/map_csv.h"
#include "run/page_conversion.h"
#include "run/radiation.h"
#include "textio/atomic_file.h"
#include "textio/read.h"

namespace korva {

namespace {

constexpr std::size_t kMaxEnergies = 100000;

// The deck read as a run reads it (no file is opened or written); the lines the reading
// wrote (echo and messages) go to `lines`. None when the deck has an error (its message is in
// `lines`).
std::unique_ptr<intensity_data> read_deck_in_memory(const std::string& text, std::string& lines) {
  std::istringstream in(text);
  textio::StreamSource deck(in);
  const DeckModel model = read_deck_model(deck);
  lines = model.trail.text();
  if (!model.complete() || !model.state) return nullptr;
  return std::make_unique<intensity_data>(*model.state);
}

// The last lines of the reader's output that are not empty (its message), joined.
std::string last_lines(const std::string& text, int n) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
  std::string out;
  for (std::size_t i = lines.size() > std::size_t(n) ? lines.size() - n : 0; i < lines.size(); ++i)
    out += lines[i] + "\n";
  return out;
}

std::string beam_text(const Beam& b) {
  if (b.radkind == 1) return "synchrotron, polarised normal to the scattering plane";
  if (b.radkind == 2) return "synchrotron, polarised in the scattering plane";
  return "unpolarised";
}

// Beam, attenuation and dispersion at every energy; the message when one cannot be had.
std::optional<std::vector<MapEnergy>> prepare_energies(const intensity_data& d, const std::vector<double>& kevs,
                                                       std::string& error) {
  std::vector<MapEnergy> out;
  out.reserve(kevs.size());
  char text[200];
  for (double kev : kevs) {
    MapEnergy e;
    e.kev = static_cast<float>(kev);
    const float lam = static_cast<float>(wavelength_of_energy(kev));
    const std::optional<Beam> beam = beam_at_wavelength(d.beam, lam, d.metric.vol);
    if (!beam) {
      std::snprintf(text, sizeof text, "the monochromator reflection of the deck cannot be reached at %.4f keV", kev);
      error = text;
      return std::nullopt;
    }
    e.beam = *beam;
    // The energy of the wavelength as a run of the deck at that wavelength takes it.
    const float run_kev = static_cast<float>(energy_of_wavelength(lam));
    const TableDispersion t = table_dispersion(d.tables, run_kev);
    const auto a = cell_attenuation(d.tables, run_kev, d.metric.vol);
    if (!t.ok() || !a) {
      std::snprintf(text, sizeof text, "xraylib has no f', f'' or attenuation for an element of the deck at %.4f keV",
                    kev);
      error = text;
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

void write_outputs(const MapRequest& rq, const intensity_data& d, MapResult& r) {
  if (!rq.page_path.empty()) {
    textio::StringOutput page;
    plot::draw_map_page({r.map, r.title, r.h, r.k, r.l, beam_text(d.beam), r.psi_from, r.psi_to, r.threshold,
                         r.floor, r.edges, r.free},
                        page);
    if (const std::string why = write_text_file(rq.page_path, page.text(), rq.inputs); !why.empty()) {
      r.ok = false;
      r.error = "cannot write the page " + rq.page_path + ": " + why;
      return;
    }
    r.written.push_back(rq.page_path);
    if (rq.convert_page) {
      const PageConversion c = convert_page(rq.page_path, std::chrono::seconds(60), rq.stop);
      r.written.insert(r.written.end(), c.written.begin(), c.written.end());
      r.note = c.note;
    } else {
      remove_page_conversions(rq.page_path);
    }
  }
  if (!rq.csv_path.empty()) {
    if (const std::string why = write_text_file(rq.csv_path, map_csv(r.map), rq.inputs); !why.empty()) {
      r.ok = false;
      r.error = "cannot write the CSV file " + rq.csv_path + ": " + why;
      return;
    }
    r.written.push_back(rq.csv_path);
  }
}

}  // namespace

std::vector<double> map_energies(double from, double to, double step) {
  std::vector<double> out;
  if (!(from > 0) || !(step > 0) || !(to >= from)) return out;
  const double n = std::floor((to - from) / step + 1e-3);
  if (!(n + 1 <= kMaxEnergies)) return out;
  for (int i = 0; i <= static_cast<int>(n); ++i) out.push_back(from + i * step);
  return out;
}

MapResult energy_map_run(const MapRequest& rq) {
  MapResult r;
  const std::vector<double> kevs = map_energies(rq.kev_from, rq.kev_to, rq.kev_step);
  if (kevs.empty()) {
    r.error = "the energy range needs FROM > 0, TO >= FROM, STEP > 0 and at most 100000 energies";
    return r;
  }
  std::string lines;
  const std::unique_ptr<intensity_data> d = read_deck_in_memory(rq.deck_text, lines);
  if (!d) {
    r.error = "the deck has an error:\n" + last_lines(lines, 3);
    return r;
  }
  d->metric = cell_metric(d->cell);
  primary_metric(d->primary, d->metric);
  const float radius = d->sample.rkugel_cm;  // the sphere's cross-section and volume, as a run sets them
  d->sample.xsect = static_cast<float>(kPi14 * double(radius) * radius);
  d->sample.vsample = static_cast<float>(4.0 / 3.0 * kPi14 * double(radius) * radius * radius);
  r.title = d->title;
  r.h = d->primary.h;
  r.k = d->primary.k;
  r.l = d->primary.l;
  r.psi_from = rq.psi_from.value_or(d->scan.psia);
  r.psi_to = rq.psi_to.value_or(d->scan.psie);
  if (!(r.psi_to > r.psi_from)) {
    r.error = "the psi window needs A < B";
    return r;
  }
  r.threshold = rq.threshold.value_or(d->scan.drumin > 0 ? d->scan.drumin : 1.0f);
  if (!(r.threshold > 0)) {
    r.error = "the threshold must be above 0 counts/s";
    return r;
  }
  r.floor = r.threshold * rq.floor_share;
  const IndexBox box = index_box(d->cell, static_cast<float>(wavelength_of_energy(kevs.back())));
  if (box.triples() > rq.max_search_triples) {
    char text[160];
    std::snprintf(text, sizeof text, "the search at %.4f keV would go through %.3g index triples (at most %.3g)",
                  kevs.back(), box.triples(), rq.max_search_triples);
    r.error = text;
    return r;
  }
  std::optional<std::vector<MapEnergy>> energies = prepare_energies(*d, kevs, r.error);
  if (!energies) return r;

  EnergyMapInputs in{d->cell, d->metric, d->symmetry, d->atoms, d->tables, d->sample, d->primary, d->ub,
                     d->scan.psia, std::move(*energies)};
  EnergyMapOptions options;
  options.floor = r.floor;
  options.threads = rq.threads;
  const auto t0 = std::chrono::steady_clock::now();
  r.map = compute_energy_map(in, options);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.free = free_intervals(r.map, r.threshold, r.psi_from, r.psi_to);
  r.strong = strong_curves(r.map, r.threshold, r.psi_from, r.psi_to);
  r.edges = absorption_edges(d->tables, kevs.front(), kevs.back());
  if (rq.stop != nullptr && rq.stop->load()) {
    r.error = "the map was stopped";
    return r;
  }
  r.ok = true;
  write_outputs(rq, *d, r);
  return r;
}

}  // namespace korva

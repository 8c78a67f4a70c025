// The psi-energy map of a model: the events of the primary reflection over psi and energy.
#include "api/energy_map.h"

#include <utility>

namespace korva::api {

namespace {

// Carries options and results between the API's types and the run layer's. The options become a
// request, the model's deck text and folder are added to it, the run is made, and its result is
// taken over field by field. The check of the options uses the same translation but adds no deck,
// so it judges the options alone. A new option must be copied here too, or the run keeps the
// request's own default for it.
MapRequest request_of(const MapOptions& o) {
  MapRequest rq;
  rq.kev_from = o.kev_from;
  rq.kev_to = o.kev_to;
  rq.kev_step = o.kev_step;
  rq.psi_from = o.psi_from;
  rq.psi_to = o.psi_to;
  rq.threshold = o.threshold;
  rq.threshold_share = o.threshold_share;
  rq.floor_share = o.floor_share;
  rq.threads = o.threads;
  rq.page_path = o.page_path;
  rq.convert_page = o.convert_page;
  rq.csv_path = o.csv_path;
  rq.inputs = o.inputs;
  rq.max_search_triples = o.max_search_triples;
  rq.max_points = o.max_points;
  rq.max_secondaries = o.max_secondaries;
  rq.stop = o.stop;
  rq.polarisation = o.polarisation;
  rq.analyser = o.analyser;
  rq.channel = o.channel;
  return rq;
}

// Moves the arrays out of m instead of copying them. Their order is untouched, so the indices in
// first_point, curve and energy still fit.
MapArrays arrays_of(korva::EnergyMap&& m) {
  MapArrays a;
  a.kev = std::move(m.kev);
  a.wavelength = std::move(m.wavelength);
  a.reachable = std::move(m.reachable);
  a.primary_f = std::move(m.primary_f);
  a.primary_intensity = std::move(m.primary_intensity);
  a.h = std::move(m.h);
  a.k = std::move(m.k);
  a.l = std::move(m.l);
  a.hc = std::move(m.hc);
  a.kc = std::move(m.kc);
  a.lc = std::move(m.lc);
  a.direction = std::move(m.direction);
  a.psi_touch = std::move(m.psi_touch);
  a.first_point = std::move(m.first_point);
  a.curve = std::move(m.curve);
  a.energy = std::move(m.energy);
  a.psi = std::move(m.psi);
  a.gain = std::move(m.gain);
  a.loss = std::move(m.loss);
  a.strength = std::move(m.strength);
  a.fwhm = std::move(m.fwhm);
  a.born = std::move(m.born);
  a.dies = std::move(m.dies);
  a.candidates = m.candidates;
  a.strongest = m.strongest;
  a.floor = m.floor;
  return a;
}

// Status, error and diagnostics are read first, while r is whole; the later lines empty its
// strings and arrays. The curve numbers in strong stay valid because arrays_of keeps the order of
// the curves.
EnergyMap map_of(MapResult&& r) {
  EnergyMap m;
  m.ok = r.ok();
  m.error = r.error();
  m.diagnostics = diagnostics_of(r.status);
  m.title = std::move(r.title);
  m.beam = std::move(r.beam);
  m.h = r.h;
  m.k = r.k;
  m.l = r.l;
  m.psi_from = r.psi_from;
  m.psi_to = r.psi_to;
  m.threshold = r.threshold;
  m.floor = r.floor;
  m.threshold_share = r.threshold_share;
  m.map = arrays_of(std::move(r.map));
  for (const korva::FreeInterval& f : r.free) m.free.push_back({f.from, f.to, f.from_border, f.to_border});
  for (const korva::StrongCurve& c : r.strong)
    m.strong.push_back({c.curve, c.peak, c.peak_is_gain, c.peak_kev, c.at_first, c.at_last, c.psi_first, c.psi_last});
  // Not const, unlike the loops above, so that the label can be moved.
  for (korva::AbsorptionEdge& e : r.edges) m.edges.push_back({e.z, std::move(e.label), e.kev});
  m.written = std::move(r.written);
  m.note = std::move(r.note);
  m.seconds = r.seconds;
  return m;
}

}  // namespace

std::string map_options_problem(const MapOptions& options) { return map_request_problem(request_of(options)); }

EnergyMap energy_map(const Model& model, const MapOptions& options) {
  MapRequest rq = request_of(options);
  rq.deck_text = model.text();
  rq.deck_directory = model.folder();
  return map_of(energy_map_run(rq));
}

}  // namespace korva::api

// The energy scan of a model at one azimuth: the calculated intensity of the primary against
// energy, with the multiple-diffraction events that cross that psi.
#include "api/energy_scan.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "api/energy_scan_fit.h"
#include "api/measured_energy_file.h"
#include "plot/energy_scan_page.h"
#include "run/energy_map_run.h"
#include "run/page_conversion.h"
#include "textio/atomic_file.h"
#include "textio/units.h"

namespace korva::api {

namespace {

// The map request of the scan: the deck's psi window, no files.
MapRequest map_request(const Model& model, const EnergyScanOptions& o) {
  // Setting scan_psi asks the run for the intensity at one azimuth besides the map. The limits on
  // triples, points and secondaries are not set here and stay at the request's defaults.
  MapRequest rq;
  rq.deck_text = model.text();
  rq.deck_directory = model.folder();
  rq.kev_from = o.kev_from;
  rq.kev_to = o.kev_to;
  rq.kev_step = o.kev_step;
  rq.threshold = o.threshold;
  rq.threshold_share = o.threshold_share;
  // With a threshold of 200 counts/s the floor is 200 too; the map's default share of 0.01 would
  // keep curves down to 2.
  rq.floor_share = 1.0f;  // only events above the threshold are kept as curves
  rq.threads = o.threads;
  rq.scan_psi = o.psi;
  rq.stop = o.stop;
  return rq;
}

// Returns why the page could not be written, empty on success. The page is drawn in memory first,
// so the file is touched only once the drawing is complete.
std::string write_page(const EnergyScan& s, const std::string& path, const std::vector<std::string>& inputs) {
  textio::StringOutput page;
  plot::EnergyScanPageInput in{s.title, s.h, s.k, s.l, s.beam, s.psi, s.kev, s.intensity, s.primary_intensity,
                               s.reachable, s.crossings, s.edges, s.threshold};
  // The measured points brought onto the calculated scale: (I - background) / scale at E - offset.
  std::vector<float> mk, mi;
  // A scale of 0 cannot be divided by, so the page then shows no measured points. With scale 2,
  // background 100 and offset 0.003, a point of 500 at 7.115 keV is drawn as 200 at 7.112.
  if (s.measured && s.measured->scale != 0) {
    for (std::size_t i = 0; i < s.measured->kev.size(); ++i) {
      mk.push_back(static_cast<float>(s.measured->kev[i] - s.measured->offset_kev));
      mi.push_back(static_cast<float>((s.measured->intensity[i] - s.measured->background) / s.measured->scale));
    }
    // The page input holds only addresses, which is why mk and mi are declared outside this block:
    // they must live until the drawing is done.
    in.measured_kev = &mk;
    in.measured = &mi;
  }
  plot::draw_energy_scan_page(in, page);
  const textio::FileWrite w = textio::write_file_whole(path, page.text(), inputs);
  return w ? std::string() : "cannot write the page " + path + ": " + w.why;
}

// The CSV goes first, and a failure there skips the page. If the page fails, the CSV stays on disk
// and in the list of written files.
void write_outputs(const EnergyScanOptions& o, EnergyScan& s) {
  if (!o.csv_path.empty()) {
    const textio::FileWrite w = textio::write_file_whole(o.csv_path, energy_scan_csv(s), o.inputs);
    if (!w) {
      s.ok = false;
      s.error = "cannot write the CSV file " + o.csv_path + ": " + w.why;
      return;
    }
    s.written.push_back(o.csv_path);
  }
  if (o.page_path.empty()) return;
  if (const std::string why = write_page(s, o.page_path, o.inputs); !why.empty()) {
    s.ok = false;
    s.error = why;
    return;
  }
  s.written.push_back(o.page_path);
  if (!o.convert_page) {
    // Conversions left from an earlier page at this path would no longer match the new one.
    remove_page_conversions(o.page_path);
    return;
  }
  const PageConversion c = convert_page(o.page_path);
  s.written.insert(s.written.end(), c.written.begin(), c.written.end());
  // A failed conversion is only noted; ok stays true because the page itself was written.
  s.note = c.note;
}

}  // namespace

// Each stage returns early with its error while ok is still false. Title, beam and indices are
// copied before the run's outcome is checked, so a failed scan carries them as well.
EnergyScan energy_scan(const Model& model, const EnergyScanOptions& o) {
  EnergyScan s;
  s.psi = o.psi;
  // NaN compares false with 3600, so the finite test is needed beside the range.
  if (!std::isfinite(o.psi) || std::fabs(o.psi) > 3600) {
    char text[96];
    std::snprintf(text, sizeof text, "psi %g: expected a finite azimuth in degrees (-3600 .. 3600)", double(o.psi));
    s.error = text;
    return s;
  }
  const auto t0 = std::chrono::steady_clock::now();
  MapResult m = energy_map_run(map_request(model, o));
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.title = m.title;
  s.beam = m.beam;
  s.h = m.h;
  s.k = m.k;
  s.l = m.l;
  // Asked before the run's own error, so that a stopped scan reports this text and not the map's.
  if (o.stop && o.stop->load()) {
    s.error = "the energy scan was stopped";
    return s;
  }
  if (!m.ok()) {
    s.error = m.error();
    return s;
  }
  s.kev = m.map.kev;
  s.intensity = m.map.scan_intensity;
  s.primary_intensity = m.map.primary_intensity;
  s.reachable = m.map.reachable;
  s.threshold = m.threshold;
  s.crossings = crossings_at_psi(m.map, o.psi);
  s.edges = m.edges;
  if (!o.measured_path.empty()) {
    std::string why;
    const MeasuredEnergyScan measured = read_measured_energy_file(o.measured_path, o.kev_from, o.kev_to, why);
    if (!why.empty()) {
      s.error = why;
      return s;
    }
    // The fit reads the energies, intensities and reachable flags of s, so it must come after they
    // are copied.
    const EnergyScanFit f = fit_energy_scan(s, measured, o.fit_offset);
    if (!f.ok) {
      s.error = o.measured_path + ": " + f.error;
      return s;
    }
    // Filled by position: the order here must follow the fields of MeasuredComparison.
    s.measured = MeasuredComparison{measured.kev, measured.intensity, f.fitted, f.scale, f.background, f.offset_kev,
                                    f.scale_sigma, f.background_sigma, f.offset_sigma_kev, f.chi2, f.reduced_chi2,
                                    f.points, o.fit_offset};
  }
  // Set before the outputs, since write_outputs can only take it back to false.
  s.ok = true;
  write_outputs(o, s);
  return s;
}

// The columns share one index, so the arrays must be as long as kev. A scan without energies gives
// the heading alone.
std::string energy_scan_csv(const EnergyScan& s) {
  std::string out = "energy_kev,intensity_cps,primary_cps,reachable\n";
  char line[160];
  for (std::size_t i = 0; i < s.kev.size(); ++i) {
    std::snprintf(line, sizeof line, "%.6f,%.6g,%.6g,%d\n", s.kev[i], s.intensity[i], s.primary_intensity[i],
                  s.reachable[i] ? 1 : 0);
    out += line;
  }
  return out;
}

}  // namespace korva::api

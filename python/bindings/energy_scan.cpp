// Model.energy_scan: the energy scan of a model at one psi as a dict of numpy arrays.
#include <pybind11/stl.h>

#include <cmath>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/energy_map.h"
#include "api/energy_scan.h"
#include "common.h"

namespace korva::python {
namespace {

// Adds an energy_scan method to the Python Model class, giving the intensity at one psi over a
// range of energies as a dict. The lambda in add_energy_scan checks the arguments, fills
// api::EnergyScanOptions, runs api::energy_scan with the GIL released and passes the result to
// scan_dict. Plain vectors are copied by numpy_of, while the list of crossing records is split by
// column into one array per field, so index i means the same crossing in each of them. Arguments
// refused here raise api::ValueError before the scan starts, and a scan that is not ok raises
// api::Error.
template <class T, class Get>
py::array_t<T> column(const std::vector<korva::ScanCrossing>& v, Get get) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  // The cast fixes the element type numpy sees to T, whatever type the getter returns. T is named
  // at each call and Get is deduced from the lambda.
  for (std::size_t i = 0; i < v.size(); ++i) a.mutable_data()[i] = static_cast<T>(get(v[i]));
  return a;
}

// Copies the vector into a new array that owns its data, so the array stays valid after the scan
// result is destroyed. An empty vector gives an array of length 0.
template <class T>
py::array_t<T> numpy_of(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Builds new Python objects throughout, so the caller must hold the GIL. The azimuth settings are
// not part of it; the binding adds them afterwards.
py::dict scan_dict(const api::EnergyScan& s) {
  py::dict d;
  d["psi"] = s.psi;
  d["energy_kev"] = numpy_of(s.kev);
  d["intensity"] = numpy_of(s.intensity);
  d["primary_intensity"] = numpy_of(s.primary_intensity);
  d["reachable"] = numpy_of(s.reachable);
  const auto& c = s.crossings;
  // One record per crossing becomes one array per field: 3 crossings give 13 arrays of length 3,
  // and x["h"][1] belongs with x["gain"][1]. With no crossings all the keys are still there, with
  // empty arrays.
  py::dict x;
  x["energy_kev"] = column<float>(c, [](const ScanCrossing& e) { return e.kev; });
  x["h"] = column<std::int32_t>(c, [](const ScanCrossing& e) { return e.h; });
  x["k"] = column<std::int32_t>(c, [](const ScanCrossing& e) { return e.k; });
  x["l"] = column<std::int32_t>(c, [](const ScanCrossing& e) { return e.l; });
  x["hc"] = column<std::int32_t>(c, [](const ScanCrossing& e) { return e.hc; });
  x["kc"] = column<std::int32_t>(c, [](const ScanCrossing& e) { return e.kc; });
  x["lc"] = column<std::int32_t>(c, [](const ScanCrossing& e) { return e.lc; });
  x["direction"] = column<std::int8_t>(c, [](const ScanCrossing& e) { return e.direction; });
  x["strength"] = column<float>(c, [](const ScanCrossing& e) { return e.strength; });
  x["gain"] = column<float>(c, [](const ScanCrossing& e) { return e.gain; });
  x["loss"] = column<float>(c, [](const ScanCrossing& e) { return e.loss; });
  // The key is width although the field is fwhm, the same naming as in the points of the energy
  // map.
  x["width"] = column<float>(c, [](const ScanCrossing& e) { return e.fwhm; });
  x["dpsi_dkev"] = column<float>(c, [](const ScanCrossing& e) { return e.dpsi_dkev; });
  d["crossings"] = x;
  py::list edges;
  for (const auto& e : s.edges) edges.append(py::make_tuple(e.label, e.kev));
  d["edges"] = edges;
  d["threshold"] = s.threshold;
  // The key measured is set in both branches, so Python code can test it for None without first
  // asking whether it exists.
  if (s.measured) {
    const api::MeasuredComparison& m = *s.measured;
    py::dict md;
    md["energy_kev"] = numpy_of(m.kev);
    md["intensity"] = numpy_of(m.intensity);
    md["fitted"] = numpy_of(m.fitted);
    md["scale"] = m.scale;
    md["background"] = m.background;
    md["offset_kev"] = m.offset_kev;
    md["scale_sigma"] = m.scale_sigma;
    md["background_sigma"] = m.background_sigma;
    md["offset_sigma_kev"] = m.offset_sigma_kev;
    md["chi2"] = m.chi2;
    md["reduced_chi2"] = m.reduced_chi2;
    md["points"] = m.points;
    // Tells whether the offset was a fitted number. offset_kev and its sigma are in the dict
    // either way, so a reader needs this flag to interpret them.
    md["offset_fitted"] = m.offset_fitted;
    d["measured"] = md;
  } else {
    d["measured"] = py::none();
  }
  return d;
}

// The text Python's help() shows. The keys listed under Returns are those set in scan_dict and the
// azimuth settings added after it, so a new key needs a word here too.
const char* const kEnergyScanDoc = R"(The energy scan at one azimuth, as `korva energy-scan` computes it.

At every energy the calculated intensity of the primary at psi (the value a single run of the
deck at that energy writes at psi into its .cal file): f', f'' and absorption from xraylib, and
the profile of every event at psi.

Parameters
----------
psi : float
    The azimuth, degrees (the deck's psi).
energy : tuple of float
    (from, to, step) in keV.
threshold : float, optional
    Counts per second of an event listed as crossing psi (default: threshold_share of the
    strongest event of the energies).
threads : int, default 0
    Energies computed side by side; 0 for every core.
threshold_share : float, default 0.05
reference : tuple of float, optional
    (H, K, L) of the azimuthal reference: psi = 0 where the beams' component perpendicular to
    h points along that of the reference (You 1999, as diffcalc and hkl count it); default:
    the deck's reference= word, else the built-in rule (see the docs page on where psi = 0 is).
psi_sense : int, optional
    1: psi grows with a right-handed rotation of the crystal about h; -1: the other way (as
    SPEC's fourc and psic count). Default: the deck's psi-sense=, else 1.
psi_offset : float, optional
    Degrees added to every psi, -360 .. 360 (default: the deck's psi-offset=, else 0).
measured : str, optional
    A measured energy scan read beside the calculated one and scaled onto it (scale and
    background by least squares): two columns (energy in keV, or eV above 1000, and
    intensity), or a SPEC or NeXus file as ``FILE#SELECTOR`` (scan or entry, then axis=,
    counter=, monitor=, time=; the energy column is found as energy, Energy or mono_energy
    unless axis= names it, in keV or eV).
fit_offset : bool, default False
    With measured: fit an energy offset too (measured = scale * calculated(E - offset) +
    background).

Returns
-------
EnergyScan
    energy_kev, intensity, primary_intensity, reachable (read-only arrays), crossings (energy_kev,
    h, k, l, hc, kc, lc, direction, strength, gain, loss, width, dpsi_dkev arrays), edges,
    threshold, psi, the reference, psi_sense and psi_offset psi was measured with, and
    measured (None without a measured scan; else a dict of energy_kev, intensity, fitted arrays
    and scale, background, offset_kev, their sigmas, chi2, reduced_chi2, points).

Raises
------
korva.ValueError
    A value out of range.
korva.Error
    The scan cannot be computed.)";

}  // namespace

void add_energy_scan(py::module_& m) {
  // Model must already be registered in the module, since the method is added to that class and no
  // new one is made.
  auto model = py::reinterpret_borrow<py::class_<api::Model>>(m.attr("Model"));
  model.def(
      "energy_scan",
      [](const api::Model& given, double psi, std::tuple<double, double, double> energy,
         std::optional<double> threshold, int threads, double threshold_share,
         std::optional<std::array<double, 3>> reference, std::optional<int> psi_sense,
         std::optional<double> psi_offset, std::optional<std::string> measured, bool fit_offset) {
        // The scan and the azimuth entries of the dict both use this model, which has the
        // overrides of this call applied.
        const api::Model model = with_azimuth_args(given, reference, psi_sense, psi_offset);
        api::EnergyScanOptions o;
        // The negation also catches NaN, for which the comparison is false. The bound is
        // inclusive: 3600 passes, 3600.5 raises, and an infinite value raises as well.
        if (!(std::fabs(psi) <= 3600)) throw api::ValueError("psi " + std::to_string(psi) + ": expected degrees within -3600 .. 3600");
        o.psi = static_cast<float>(psi);
        o.kev_from = std::get<0>(energy);
        o.kev_to = std::get<1>(energy);
        o.kev_step = std::get<2>(energy);
        if (threshold) {
          // Tested as a double before it is narrowed to float, with NaN refused by the negation. A
          // threshold of None skips the block and leaves the option at its own default.
          if (!(*threshold >= korva::kMinThreshold && *threshold <= korva::kMaxThreshold))
            throw api::ValueError("threshold " + std::to_string(*threshold) + ": expected 1e-06 .. 1e+12 counts/s");
          o.threshold = static_cast<float>(*threshold);
        }
        // Applies even when a threshold is given. The range is open at 0 and closed at 1, so 0.05
        // and 1 pass while 0 and NaN raise.
        if (!(threshold_share > 0 && threshold_share <= 1))
          throw api::ValueError("threshold_share " + std::to_string(threshold_share) + ": expected above 0 and at most 1");
        o.threshold_share = static_cast<float>(threshold_share);
        o.threads = threads;
        // Without a measured scan there is nothing to fit an offset to, so the combination raises
        // instead of being silently ignored.
        if (fit_offset && !measured) throw api::ValueError("fit_offset=True needs measured=FILE");
        if (measured) {
          o.measured_path = *measured;
          o.fit_offset = fit_offset;
        }
        // The energy range and thread count go through the same check as a map request. Only these
        // four fields are copied and the rest of the request keeps its defaults, so psi, threshold
        // and share depend on the tests above.
        korva::MapRequest check;
        check.kev_from = o.kev_from;
        check.kev_to = o.kev_to;
        check.kev_step = o.kev_step;
        check.threads = threads;
        // A non-empty text is the reason for refusal. Raising it here makes a bad range a
        // ValueError before any work is done, whereas a failure reported by the scan itself
        // becomes api::Error.
        if (const std::string problem = korva::map_request_problem(check); !problem.empty())
          throw api::ValueError(problem);
        api::EnergyScan s;
        {
          // The scan needs only C++ data, so other Python threads may run meanwhile. The GIL is
          // back at the closing brace, before scan_dict creates Python objects, and also if the
          // scan throws.
          py::gil_scoped_release release;
          s = api::energy_scan(model, o);
        }
        // Must come before scan_dict, so that a failed scan reaches Python as an exception and not
        // as a dict of incomplete results.
        if (!s.ok) throw api::Error(s.error);
        py::dict d = scan_dict(s);
        add_azimuth_to(d, model);
        return d;
      },
      py::kw_only(), py::arg("psi"), py::arg("energy"), py::arg("threshold") = py::none(), py::arg("threads") = 0,
      py::arg("threshold_share") = korva::kDefaultThresholdShare, py::arg("reference") = py::none(),
      py::arg("psi_sense") = py::none(), py::arg("psi_offset") = py::none(), py::arg("measured") = py::none(),
      py::arg("fit_offset") = false, kEnergyScanDoc);
}

}  // namespace korva::python

// Model.energy_map: the psi-energy map of a model as a dict of numpy arrays.
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/energy_map.h"
#include "common.h"

namespace korva::python {
namespace {

// Adds an energy_map method to the Python Model class that gives a psi-energy map back as plain
// Python data. The keyword arguments are checked and copied into api::MapOptions, api::energy_map
// computes with the GIL released, and map_dict turns the result into nested dicts, after which the
// azimuth settings are added. numpy_of copies each vector into a new array, so the dict holds
// nothing that points into the C++ result, and an empty vector gives an array of length 0.
// Arguments found unusable here raise api::ValueError before the computation starts; a result that
// is not ok raises api::Error.
template <class T>
py::array_t<T> numpy_of(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The map as a dict of numpy arrays: per energy, per event curve and per point.
py::dict map_dict(const api::EnergyMap& r) {
  const api::MapArrays& m = r.map;
  py::dict d;
  d["energy_kev"] = numpy_of(m.kev);
  d["wavelength"] = numpy_of(m.wavelength);
  d["primary_intensity"] = numpy_of(m.primary_intensity);
  py::dict curves;
  curves["h"] = numpy_of(m.h);
  curves["k"] = numpy_of(m.k);
  curves["l"] = numpy_of(m.l);
  curves["hc"] = numpy_of(m.hc);
  curves["kc"] = numpy_of(m.kc);
  curves["lc"] = numpy_of(m.lc);
  curves["direction"] = numpy_of(m.direction);
  curves["first_point"] = numpy_of(m.first_point);
  d["curves"] = curves;
  py::dict points;
  points["curve"] = numpy_of(m.curve);
  // The key and the field differ here and for width, which comes from m.fwhm. Python code sees
  // only the keys, so a field can be renamed freely but a key cannot.
  points["energy_index"] = numpy_of(m.energy);
  points["psi"] = numpy_of(m.psi);
  points["gain"] = numpy_of(m.gain);
  points["loss"] = numpy_of(m.loss);
  points["width"] = numpy_of(m.fwhm);
  d["points"] = points;
  py::list free;
  // The list keeps the order of r.free, which the docstring promises to be widest first; nothing
  // is sorted here.
  for (const api::FreeInterval& f : r.free) free.append(py::make_tuple(f.from, f.to));
  d["free"] = free;
  py::list strong;
  for (const api::StrongCurve& c : r.strong) {
    py::dict e;
    // c.curve is an index into the per-curve vectors, so h, k, l and direction must stay parallel:
    // with c.curve = 2 the tuple is (m.h[2], m.k[2], m.l[2]).
    e["secondary"] = py::make_tuple(m.h[c.curve], m.k[c.curve], m.l[c.curve]);
    e["direction"] = static_cast<int>(m.direction[c.curve]);
    // None stands for an end whose at_first or at_last flag is not set, so a caller must test for
    // it before doing arithmetic. Both arms are wrapped in py::object because float_ and none are
    // different types and the conditional needs a common one.
    e["psi_first"] = c.at_first ? py::object(py::float_(c.psi_first)) : py::object(py::none());
    e["psi_last"] = c.at_last ? py::object(py::float_(c.psi_last)) : py::object(py::none());
    e["peak"] = c.peak;
    e["peak_is_gain"] = c.peak_is_gain;
    e["peak_kev"] = c.peak_kev;
    strong.append(e);
  }
  d["strong"] = strong;
  py::list edges;
  for (const api::AbsorptionEdge& e : r.edges) edges.append(py::make_tuple(e.label, e.kev));
  d["edges"] = edges;
  d["threshold"] = r.threshold;
  d["strongest"] = m.strongest;
  d["psi_window"] = py::make_tuple(r.psi_from, r.psi_to);
  return d;
}

// The text Python's help() shows for the method. Its defaults are written by hand, while the
// binding takes threshold_share from api::kDefaultThresholdShare, so a change of that constant has
// to be made here as well.
const char* const kEnergyMapDoc = R"(The psi-energy map, as `korva map` computes it.

f', f'' and absorption come from xraylib at every energy.

Parameters
----------
energy : tuple of float
    (from, to, step) in keV.
psi : tuple of float, optional
    (a, b), at most 360 degrees wide (the deck's range when not given).
threshold : float, optional
    Counts per second of an event shown (default: threshold_share of the strongest event).
threads : int, default 0
    Threads of the map; 0 for every core.
threshold_share : float, default 0.05
    The share of the strongest event of the map used as threshold when none is given.
polarisation : str, float or tuple of float, optional
    The incident polarisation, as for :meth:`Model.simulate` (the map's beam line names the
    set-up).
analyser : str, float or tuple of float, optional
    A polarisation analyser, as for :meth:`Model.simulate`.
channel : str, optional
    The map of one channel, as for :meth:`Model.simulate`.
reference : tuple of float, optional
    (H, K, L) of the azimuthal reference: psi = 0 where the beams' component perpendicular to
    h points along that of the reference (You 1999, as diffcalc and hkl count it); default:
    the deck's reference= word, else the built-in rule (see the docs page on where psi = 0 is).
psi_sense : int, optional
    1: psi grows with a right-handed rotation of the crystal about h; -1: the other way (as
    SPEC's fourc and psic count). Default: the deck's psi-sense=, else 1.
psi_offset : float, optional
    Degrees added to every psi, -360 .. 360 (default: the deck's psi-offset=, else 0).

Returns
-------
EnergyMap
    energy_kev, wavelength, primary_intensity (read-only arrays), curves (secondary h k l,
    coupling hc kc lc, direction, first_point), points (curve, energy_index, psi, gain, loss,
    width), free (the free psi intervals, widest first; each end at least half an FWHM from
    every event above the threshold), strong (the strong events), edges (the absorption edges
    in range), threshold, strongest and psi_window; also read as a mapping (m["threshold"]).

Raises
------
korva.ValueError
    A value out of range.
korva.Error
    The map cannot be computed.)";

}  // namespace

void add_energy_map(py::module_& m) {
  // Borrows the class already registered as Model in order to add a method to it, so Model must be
  // bound before this function runs; otherwise the attribute lookup raises.
  auto model = py::reinterpret_borrow<py::class_<api::Model>>(m.attr("Model"));
  model.def(
          "energy_map",
          [](const api::Model& given, std::tuple<double, double, double> energy,
             std::optional<std::pair<double, double>> psi, std::optional<double> threshold, int threads,
             double threshold_share, py::object polarisation, py::object analyser, py::object channel,
             std::optional<std::array<double, 3>> reference, std::optional<int> psi_sense,
             std::optional<double> psi_offset) {
            // Everything after this line uses the returned model, which carries the reference,
            // sense and offset of this call, and not the one the method was called on.
            const api::Model model = with_azimuth_args(given, reference, psi_sense, psi_offset);
            api::MapOptions o;
            // The three Python objects become text now, while the GIL is held; the computation
            // below runs without it and must not touch a Python object.
            o.polarisation = polarisation_text(polarisation);
            o.analyser = analyser_text(analyser);
            o.channel = channel_text(channel);
            o.kev_from = std::get<0>(energy);
            o.kev_to = std::get<1>(energy);
            o.kev_step = std::get<2>(energy);
            // One buffer serves the messages of all three range checks. A double printed with %.6g
            // takes at most 13 characters, so the longest message still fits.
            char text[200];
            if (psi) {
              // Written as a negated "within range" so that NaN is refused too: every comparison
              // with NaN is false, and the negation makes that an error. Only the size of each end
              // is tested here, so (-90, 90) passes and (nan, 10) or (0, 4000) raises.
              if (!(std::fabs(psi->first) <= 3600 && std::fabs(psi->second) <= 3600)) {
                std::snprintf(text, sizeof text, "psi (%.6g, %.6g): expected degrees within -3600 .. 3600, a < b, "
                              "at most 360 wide", psi->first, psi->second);
                throw api::ValueError(text);
              }
              o.psi_from = static_cast<float>(psi->first);
              o.psi_to = static_cast<float>(psi->second);
            }
            if (threshold) {
              // Same negated form, so a NaN threshold raises. The range is tested on the double,
              // before the narrowing to float. Without a threshold the option keeps the default of
              // MapOptions.
              if (!(*threshold >= api::kMinThreshold && *threshold <= api::kMaxThreshold)) {
                std::snprintf(text, sizeof text, "threshold %.6g: expected %.6g .. %.6g counts/s", *threshold,
                              double(api::kMinThreshold), double(api::kMaxThreshold));
                throw api::ValueError(text);
              }
              o.threshold = static_cast<float>(*threshold);
            }
            // Checked even when an explicit threshold is given, so an impossible share raises in
            // either case. 0 is refused and 1 is accepted.
            if (!(threshold_share > 0 && threshold_share <= 1)) {
              std::snprintf(text, sizeof text, "threshold_share %.6g: expected above 0 and at most 1", threshold_share);
              throw api::ValueError(text);
            }
            o.threshold_share = static_cast<float>(threshold_share);
            o.threads = threads;
            // Comes after the last assignment to o because it judges the options as a whole; a
            // field set below this line would go unchecked.
            if (const std::string problem = api::map_options_problem(o); !problem.empty())
              throw api::ValueError(problem);
            api::EnergyMap r;
            {
              // Lets other Python threads run during the map. The inner braces matter: the GIL is
              // taken back where they close, also when an exception leaves them, and the code
              // after them creates Python objects.
              py::gil_scoped_release release;
              r = api::energy_map(model, o);
            }
            if (!r.ok) throw api::Error(r.error);
            py::dict d = map_dict(r);
            // Takes model and not given, so that the dict reports the azimuth settings the map was
            // computed with.
            add_azimuth_to(d, model);
            return d;
          },
          py::kw_only(), py::arg("energy"), py::arg("psi") = py::none(), py::arg("threshold") = py::none(),
          py::arg("threads") = 0, py::arg("threshold_share") = api::kDefaultThresholdShare,
          py::arg("polarisation") = py::none(), py::arg("analyser") = py::none(), py::arg("channel") = py::none(),
          py::arg("reference") = py::none(), py::arg("psi_sense") = py::none(), py::arg("psi_offset") = py::none(),
          kEnergyMapDoc);
}

}  // namespace korva::python

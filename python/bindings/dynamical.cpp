// Model.rocking: the two-beam rocking curve of a model's primary in a perfect crystal plate.
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "api/dynamical_fit.h"
#include "api/dynamical_run.h"
#include "api/model_words.h"
#include "api/rocking.h"
#include "common.h"

namespace korva::python {
namespace {

// Brings the dynamical model to Python: two-beam rocking curves, psi scans and fits to measured
// scans, all as members added to the existing Model class. Each entry point first converts its
// Python arguments into an options struct, then computes with the GIL released, and builds Python
// objects only once the GIL is held again. Scan and curve results keep their C++ data and turn it
// into numpy arrays on first reading, stored in the object's __dict__; a fit returns a plain dict.
// The psi scan also watches for Ctrl-C while it runs.
const char* const kRockingDoc = R"(The two-beam rocking curve of the primary in a perfect crystal plate.

Dynamical theory of the primary and its incident wave alone (no other reflection); f', f''
from xraylib at the model's first wavelength (the deck's values when xraylib has none).

Parameters
----------
range : tuple of float, default (-50, 100, 0.1)
    (from, to, step): the deviation from the Bragg angle, microradians.
polarisation : str, default "sigma"
    "sigma" or "pi".
thickness : float, optional
    Plate thickness in micrometres; semi-infinite when not given (a Laue case needs one).
surface : tuple of float, optional
    Indices (h, k, l) of the surface's outward normal; the primary's when not given
    (symmetric Bragg).
absorption : bool, default True
    False: f'' = 0 (a non-absorbing crystal).
debye_waller : bool, default True
    False: the deck's temperature factors left out.
four_n : bool, default False
    True: every angle solved in the 4N x 4N form with specular waves (it is used anyway where a
    wave grazes the surface).

Returns
-------
RockingCurve
    ``dtheta_urad`` and ``reflectivity`` (numpy), the susceptibilities and the curve's numbers.

Raises
------
korva.ValueError
    Impossible options, or a geometry that takes no beam.)";

// Largest steps x beams array .powers makes (8 bytes each).
constexpr std::size_t kMostDenseCells = std::size_t{1} << 26;

// The dynamical model's result: the scan's arrays, as numpy arrays made once.
struct DynamicalView {
  // Shared and const: copies of the view point at one result, and since nobody can change it
  // through the view, arrays cached from it stay true.
  std::shared_ptr<const api::DynamicalResult> r;
};

const char* const kDynamicalDoc = R"(The psi scan in the dynamical model (perfect-crystal plate, N-beam solution).

The arrays are numpy arrays, read-only, made once.)";

// Reads the keyword arguments of a dynamical run by name. Keys not given keep the defaults of
// DynamicalOptions, and the casts raise here, before any computing, when a value has the wrong
// type.
api::DynamicalOptions dynamical_options(py::kwargs kw) {
  api::DynamicalOptions o;
  for (auto item : kw) {
    const std::string key = py::str(item.first);
    py::handle v = item.second;
    if (key == "thickness") {
      // For thickness, surface and rocking None means not given and leaves the optional empty, so
      // a Python wrapper can pass its own defaults through.
      if (!v.is_none()) o.thickness_um = v.cast<double>();
    } else if (key == "surface") {
      if (!v.is_none()) o.surface = v.cast<std::array<double, 3>>();
    } else if (key == "rocking") {
      if (!v.is_none()) {
        const auto r = v.cast<std::tuple<double, double, double>>();
        // The tuple is (from, to, step), in the order of AngleRange's members; a tuple of another
        // length fails in the cast above.
        o.rocking = api::AngleRange{std::get<0>(r), std::get<1>(r), std::get<2>(r)};
      }
    } else if (key == "polarisation") {
      o.polarisation = v.cast<std::string>();
    } else if (key == "absorption") {
      o.absorption = v.cast<bool>();
    } else if (key == "window") {
      o.window = v.cast<double>();
    } else if (key == "max_beams") {
      o.max_beams = v.cast<int>();
    } else if (key == "threads") {
      o.threads = v.cast<int>();
    } else if (key == "four_n") {
      o.four_n = v.cast<bool>();
    } else if (key != "model") {
      // An unknown key raises TypeError as an ordinary Python function would, so a misspelt option
      // cannot be dropped silently. The key model is let through unread, as the choice of model
      // has been made by the time this runs. A new option needs both its own branch above and its
      // name in this message.
      throw py::type_error("simulate(model='dynamical') takes no argument '" + key +
                           "' (thickness, surface, rocking, polarisation, absorption, window, max_beams, threads, four_n)");
    }
  }
  return o;
}

// What a dynamical run returns to Python. It holds the view by value, yet the scan itself is
// shared through the view's pointer, so the report and the arrays come from one result.
struct DynamicalSimulation {
  DynamicalView view;
};



}  // namespace

void add_dynamical(py::module_& m) {
  // dynamic_attr gives the instances a __dict__, which cached() needs to store its arrays; without
  // it each cached property would raise.
  py::class_<DynamicalView>(m, "DynamicalScan", py::dynamic_attr(), kDynamicalDoc)
      .def_property_readonly("psi", [](py::object self) {
        // The property takes the Python object rather than the C++ view because cached() works on
        // its __dict__. The lambda runs on the first reading only; later readings return the same
        // array.
        return cached(self, "_psi", [&] { return read_only(self.cast<const DynamicalView&>().r->psi); });
      }, "the psi steps, degrees (numpy)")
      .def_property_readonly("beams",
                             [](const DynamicalView& v) {
                               // Rebuilt at each reading and not cached, so the caller may change
                               // the list. The position in it is the beam number used by the
                               // columns of powers and by the beam array of sparse_powers.
                               py::list beams;
                               for (const auto& b : v.r->beams) beams.append(py::make_tuple(b[0], b[1], b[2]));
                               return beams;
                             }, "the index triples of every wave met: 0 0 0, the primary, the secondaries")
      .def_property_readonly("powers", [](py::object self) {
        return cached(self, "_powers", [&] {
          const api::DynamicalResult& r = *self.cast<const DynamicalView&>().r;
          // The product is taken in double so that huge sizes cannot wrap round to a small integer
          // and pass the test. 36000 steps x 2000 beams is 72000000, above the limit of 67108864,
          // and raises; 36000 x 1000 is 36000000 and is made, at 288 MB.
          const double cells = double(r.psi.size()) * double(r.beams.size());
          // Tested before the array is allocated. The throw leaves cached() before it stores
          // anything, so the next reading tests again.
          if (cells > double(kMostDenseCells))
            throw api::ValueError("the steps x beams array would hold " + std::to_string(static_cast<long long>(cells)) +
                                  " values (more than " + std::to_string(kMostDenseCells) +
                                  "); use sparse_powers, a smaller window or fewer steps");
          py::array_t<double> a({r.psi.size(), r.beams.size()});
          double* out = a.mutable_data();
          // numpy memory made this way is not initialised, and the loop below writes only the
          // waves each step solved; the zeros stand for the rest.
          std::fill(out, out + a.size(), 0.0);
          // power_first holds offsets into the two entry arrays: step i owns the entries from
          // power_first[i] up to, not including, power_first[i + 1], so it must have one element
          // more than psi. With power_first = {0, 2, 5} step 1 owns entries 2, 3 and 4; if there
          // are 4 beams and power_beam[3] is 2, entry 3 goes to out[1 * 4 + 2], row 1 and column
          // 2.
          for (std::size_t i = 0; i < r.psi.size(); ++i)
            for (std::size_t e = r.power_first[i]; e < r.power_first[i + 1]; ++e)
              out[i * r.beams.size() + static_cast<std::size_t>(r.power_beam[e])] = r.power_value[e];
          // Locked after the filling, because mutable_data refuses an array that is not writeable.
          a.attr("flags").attr("writeable") = false;
          return py::object(a);
        });
      }, "psi steps x beams: exit power per unit incident power (numpy; Bragg- and Laue-type, the transmitted beam "
         "in column 0, 0 where a step did not solve a wave)")
      .def_property_readonly("sparse_powers", [](py::object self) {
        // The three arrays are cached together as one tuple, so they always belong to each other.
        // There is no size limit here, as the memory grows with the waves solved and not with
        // steps x beams.
        return cached(self, "_sparse", [&] {
          const api::DynamicalResult& r = *self.cast<const DynamicalView&>().r;
          std::vector<std::int64_t> step;
          step.reserve(r.power_beam.size());
          // Spells the offsets out as one step number per entry: power_first = {0, 2, 5} gives 0,
          // 0, 1, 1, 1. The result is as long as power_beam and power_value, and a step that
          // solved no wave adds nothing.
          for (std::size_t i = 0; i < r.psi.size(); ++i)
            for (std::size_t e = r.power_first[i]; e < r.power_first[i + 1]; ++e) step.push_back(std::int64_t(i));
          // Copied into 64-bit integers so that the step and beam arrays have the same element
          // type for numpy.
          std::vector<std::int64_t> beam(r.power_beam.begin(), r.power_beam.end());
          return py::object(py::make_tuple(read_only(step), read_only(beam), read_only(r.power_value)));
        });
      }, "(step, beam, power): the waves each step solved, as three numpy arrays")
      .def_property_readonly("reflectivity", [](py::object self) {
        return cached(self, "_reflectivity", [&] { return read_only(self.cast<const DynamicalView&>().r->reflectivity); });
      }, "the primary's reflectivity at its angle per step (numpy)")
      .def_property_readonly("integrated", [](py::object self) {
        // Without rocking the vector is empty and the property gives an array of length 0, not
        // None, so callers test its size.
        return cached(self, "_integrated", [&] { return read_only(self.cast<const DynamicalView&>().r->integrated); });
      }, "with rocking: the primary's integrated reflectivity per step, microradians (numpy; empty without)")
      .def_property_readonly("beam_count", [](py::object self) {
        return cached(self, "_beam_count", [&] { return read_only(self.cast<const DynamicalView&>().r->beam_count); });
      }, "N at each step (numpy)")
      .def_property_readonly("theta_urad", [](const DynamicalView& v) { return v.r->theta_urad; },
                             "the primary's angle from the Bragg angle, microradians")
      .def_property_readonly("two_beam_reflectivity", [](const DynamicalView& v) { return v.r->two_beam_reflectivity; },
                             "the two-beam reflectivity at the primary's angle")
      .def_property_readonly("report", [](const DynamicalView& v) { return v.r->report; }, "the report text")
      .def("to_csv", [](const DynamicalView& v, const std::string& path) { api::write_dynamical_csv(*v.r, path); },
           py::arg("path"), R"(Writes the scan's CSV whole to the file.

Parameters
----------
path : str
    The CSV file (psi_deg, n_beams, reflectivity, integrated_urad with rocking, P(h k l) per beam).

Returns
-------
None)");

  // Holds the curve by value, unlike DynamicalScan with its shared pointer. dynamic_attr is needed
  // here for the same reason: the two array properties below keep their arrays in the __dict__.
  py::class_<api::RockingCurve>(m, "RockingCurve", py::dynamic_attr(), "A two-beam rocking curve of a perfect crystal plate.")
      .def_property_readonly(
          "dtheta_urad",
          [](py::object self) {
            // The cast gives a reference to the curve inside self, and read_only copies from it,
            // so the array stays valid after the curve object is gone.
            return cached(self, "_dtheta", [&] { return read_only(self.cast<const api::RockingCurve&>().dtheta_urad); });
          },
          "deviation from the Bragg angle, microradians (numpy)")
      .def_property_readonly(
          "reflectivity",
          [](py::object self) {
            // Has the same length and order as dtheta_urad when the curve is plotted, and its own
            // key in the __dict__; two properties sharing a key would return each other's array.
            return cached(self, "_reflectivity",
                          [&] { return read_only(self.cast<const api::RockingCurve&>().reflectivity); });
          },
          "reflected power per unit incident power (numpy)")
      .def_readonly("hkl", &api::RockingCurve::hkl, "the reflection")
      .def_readonly("wavelength", &api::RockingCurve::wavelength, "Angstrom")
      .def_readonly("theta_bragg_deg", &api::RockingCurve::theta_bragg_deg, "kinematic Bragg angle, degrees")
      .def_readonly("polarisation", &api::RockingCurve::polarisation, "sigma or pi")
      .def_readonly("geometry", &api::RockingCurve::geometry, "Bragg or Laue")
      .def_readonly("thickness_um", &api::RockingCurve::thickness_um, "micrometres; 0: semi-infinite")
      .def_readonly("surface", &api::RockingCurve::surface, "indices of the surface's outward normal")
      .def_readonly("asymmetry_deg", &api::RockingCurve::asymmetry_deg, "angle of the planes to the surface")
      .def_readonly("b", &api::RockingCurve::b, "asymmetry factor gamma0 / gammah")
      .def_readonly("gamma0", &api::RockingCurve::gamma0, "direction cosine of the incident beam")
      .def_readonly("gammah", &api::RockingCurve::gammah, "direction cosine of the reflected beam")
      .def_readonly("chi0", &api::RockingCurve::chi0, "susceptibility of 0 0 0")
      .def_readonly("chih", &api::RockingCurve::chih, "susceptibility of the reflection h")
      .def_readonly("chihbar", &api::RockingCurve::chihbar, "susceptibility of the reflection -h")
      .def_readonly("f0", &api::RockingCurve::f0, "F(000), electrons")
      .def_readonly("fh", &api::RockingCurve::fh, "F(h), electrons")
      .def_readonly("fhbar", &api::RockingCurve::fhbar, "F(-h), electrons")
      .def_readonly("dispersion", &api::RockingCurve::dispersion, "where f', f'' come from: xraylib or deck")
      .def_readonly("darwin_width_urad", &api::RockingCurve::darwin_width_urad,
                    "2 delta of the thick non-absorbing crystal, microradians")
      .def_readonly("refraction_shift_urad", &api::RockingCurve::refraction_shift_urad,
                    "centre of the total-reflection range, microradians")
      .def_readonly("extinction_depth_um", &api::RockingCurve::extinction_depth_um,
                    "1/e amplitude depth (Bragg) or extinction length (Laue), micrometres")
      .def_readonly("peak_reflectivity", &api::RockingCurve::peak_reflectivity, "largest reflectivity of the curve")
      .def_readonly("peak_urad", &api::RockingCurve::peak_urad, "where it is, microradians")
      .def_readonly("fwhm_urad", &api::RockingCurve::fwhm_urad, "full width at half maximum; 0 beyond the range")
      .def_readonly("integrated_urad", &api::RockingCurve::integrated_urad,
                    "integral of the reflectivity over the range, microradians")
      .def("summary", &api::rocking_summary, R"(The curve's numbers as `korva rocking` prints them.

Returns
-------
str
    One number per line.)")
      .def("to_csv", &api::write_rocking_csv, py::arg("path"), R"(Writes the curve whole to the file.

Parameters
----------
path : str
    The CSV file (dtheta_urad, reflectivity).

Returns
-------
None)");

  // Model is registered by another topic function, which must have run before this one; the
  // members below are added to that same class.
  auto model = py::reinterpret_borrow<py::class_<api::Model>>(m.attr("Model"));
  model.def(
      "rocking",
      [](const api::Model& self, std::tuple<double, double, double> range, const std::string& polarisation,
         std::optional<double> thickness, std::optional<std::array<double, 3>> surface, bool absorption,
         bool debye_waller, bool four_n) {
        api::RockingOptions o;
        // The tuple is (from, to, step) in microradians; the default (-50, 100, 0.1) spans 150
        // microradians in 1500 steps.
        o.range = {std::get<0>(range), std::get<1>(range), std::get<2>(range)};
        o.polarisation = polarisation;
        // The optional goes on as it is: empty means a semi-infinite plate, which differs from
        // passing some large number.
        o.thickness_um = thickness;
        o.surface = surface;
        o.absorption = absorption;
        o.debye_waller = debye_waller;
        o.four_n = four_n;
        // By now every argument is a C++ value, so the computation touches no Python object and
        // other Python threads can run. The release ends when the lambda returns, before pybind11
        // turns the curve into a Python object, which needs the GIL.
        py::gil_scoped_release release;
        return api::rocking_curve(self, o);
      },
      py::kw_only(), py::arg("range") = std::make_tuple(-50.0, 100.0, 0.1), py::arg("polarisation") = "sigma",
      py::arg("thickness") = py::none(), py::arg("surface") = py::none(), py::arg("absorption") = true,
      py::arg("debye_waller") = true, py::arg("four_n") = false, kRockingDoc);

  // The dynamical attribute refers to the view inside this object and keeps the object alive. The
  // cached arrays sit on the Python wrapper of that view, so code that reads them repeatedly
  // should hold on to the wrapper in a variable.
  py::class_<DynamicalSimulation>(m, "DynamicalSimulation", "A psi scan in the dynamical model.")
      .def_property_readonly("model", [](const DynamicalSimulation&) { return std::string("dynamical"); },
                             "the model used: dynamical")
      .def_readonly("dynamical", &DynamicalSimulation::view, "the scan's arrays (DynamicalScan)")
      .def_property_readonly("report", [](const DynamicalSimulation& s) { return s.view.r->report; }, "the report text");

  // The dynamical model's run; Model.simulate(model='dynamical', ...) calls it (korva/_dynamical.py).
  model.def(
      "_simulate_dynamical",
      [](const api::Model& model, py::kwargs kw) {
        // Done while the GIL is still held, as it reads Python objects; wrong arguments therefore
        // raise before the run starts.
        api::DynamicalOptions o = dynamical_options(kw);
        // Must outlive the run, since the stop function below captures it by reference.
        InterruptWatch watch;
        // The sense is reversed: check() says whether to go on, stop says whether to end. The run
        // calls this without the GIL, and check() takes it back for a moment when it looks for
        // signals.
        o.stop = [&watch] { return !watch.check(); };
        // Declared outside the block so that the result survives it; it stays null when the run
        // ends with an exception.
        std::shared_ptr<const api::DynamicalResult> r;
        {
          // The block limits the release: the GIL is back at its closing brace, also when an
          // exception leaves it, so that raise_again and the return can use Python.
          py::gil_scoped_release release;
          try {
            r = std::make_shared<const api::DynamicalResult>(api::dynamical_run(model, o));
          } catch (const api::Error&) {
            // A run stopped through the watch ends with an api::Error of its own, which is dropped
            // here in favour of the Python exception the watch holds. When the watch raised
            // nothing, the error is a real one and goes on unchanged.
            if (!watch.raised()) throw;
          }
        }
        // Has to come before the return: after an interrupt r may be null, and this throw keeps
        // such a result from reaching Python. It also raises when the run finished in spite of the
        // interrupt, so a Ctrl-C is not lost.
        watch.raise_again();
        return DynamicalSimulation{DynamicalView{r}};
      },
      "The dynamical model's run (see simulate).");

  model.def_property_readonly(
      "model_words",
      [](const api::Model& model) {
        // Read from the model at each access and put in a new dict, so changing the dict does not
        // change the deck; with_model is the way to do that.
        const api::DeckModelWords w = api::deck_model_words(model);
        py::dict d;
        d["model"] = w.model;
        // None marks an absent word, so that the caller can tell it from a number that was
        // written.
        d["thickness"] = w.thickness_um ? py::object(py::float_(*w.thickness_um)) : py::object(py::none());
        d["surface"] = w.surface ? py::object(py::make_tuple((*w.surface)[0], (*w.surface)[1], (*w.surface)[2]))
                                 : py::object(py::none());
        return d;
      },
      "The deck's words model=, thickness= and surface= (item 10) as a dict: model ('mosaic' without "
      "the word), thickness (micrometres) and surface (H, K, L), None where absent.");
  model.def(
      "with_model",
      [](const api::Model& model, const std::string& which, std::optional<double> thickness,
         std::optional<std::array<double, 3>> surface) {
        // Starts from empty words, not from those the model has now. with_model("dynamical") on a
        // model that had a thickness thus passes no thickness on; a caller who wants to keep it
        // reads model_words and gives it again.
        api::DeckModelWords w;
        w.model = which;
        w.thickness_um = thickness;
        w.surface = surface;
        return api::with_model_words(model, w);
      },
      py::arg("model"), py::kw_only(), py::arg("thickness") = py::none(), py::arg("surface") = py::none(),
      R"(A new model whose deck asks for a model: the words of item 10.

simulate() without model= runs the model the deck asks for.

Parameters
----------
model : str
    'mosaic' or 'dynamical'.
thickness : float, optional
    The dynamical model's plate, micrometres; semi-infinite when not given.
surface : tuple of float, optional
    Its surface's outward normal (H, K, L); the primary's when not given.

Returns
-------
Model
    The model with the words model=, thickness= and surface= written on item 10.)");

  // The dynamical model's fit: a dict of the result (numpy arrays for the scan).
  model.def(
      "fit_dynamical",
      [](const api::Model& model, std::vector<std::string> free, std::optional<std::tuple<double, double>> range,
         std::string measured, std::optional<py::array_t<double>> psi, std::optional<py::array_t<double>> values,
         std::optional<double> thickness, std::optional<double> psi0, std::optional<double> scale,
         std::optional<double> background, std::optional<double> divergence, int max_iterations, int threads,
         std::string polarisation, std::optional<std::array<double, 3>> surface, double window, int max_beams,
         bool absorption, std::optional<std::tuple<double, double, double>> rocking) {
        // Settings of the fit itself go into o, those of each model run into o.dynamical. The
        // lambda's parameters follow the order of the py::arg list below, and the two must be
        // changed together.
        api::DynamicalFitOptions o;
        o.free = std::move(free);
        // Left empty when no range is given, which stands for the whole scan.
        if (range) o.range = std::array<double, 2>{std::get<0>(*range), std::get<1>(*range)};
        o.measured = std::move(measured);
        // Steps and values are of use only as a pair. With psi alone the test is true != false and
        // raises, so the block below can read values after testing psi only.
        if (psi.has_value() != values.has_value())
          throw api::ValueError("fit_dynamical: give both psi and values, or neither");
        if (psi) {
          o.measured_psi.assign(psi->data(), psi->data() + psi->size());
          o.measured_values.assign(values->data(), values->data() + values->size());
        }
        // Starting values are passed on as optionals, so one not given stays distinct from a start
        // of 0. Whether a parameter is varied is decided by the names in free, not by giving a
        // start.
        o.thickness = thickness;
        o.psi0 = psi0;
        o.scale = scale;
        o.background = background;
        o.divergence = divergence;
        o.max_iterations = max_iterations;
        // The thickness is missing from this group on purpose of the split: as a parameter of the
        // fit it travels in o.thickness. four_n is not offered here and keeps its default.
        o.dynamical.polarisation = std::move(polarisation);
        o.dynamical.surface = surface;
        o.dynamical.window = window;
        o.dynamical.max_beams = max_beams;
        o.dynamical.absorption = absorption;
        // Giving rocking changes what is fitted, from the reflectivity at one angle to the
        // reflectivity integrated over this range.
        if (rocking)
          o.dynamical.rocking = api::AngleRange{std::get<0>(*rocking), std::get<1>(*rocking), std::get<2>(*rocking)};
        o.dynamical.threads = threads;
        // Declared before the block so that it is still there once the GIL is held again and the
        // dict can be built.
        api::DynamicalFitResult r;
        {
          // The options hold copies of the measured arrays, not the numpy objects, so the fit can
          // run without the GIL.
          py::gil_scoped_release release;
          r = api::dynamical_fit(model, o);
        }
        py::dict d;
        // A fit that ends with ok false still returns the whole dict, with the reason in message;
        // only a thrown error becomes a Python exception. Callers therefore look at ok before they
        // use the values.
        d["ok"] = r.ok;
        d["message"] = r.message;
        py::dict values_out, errors, starts;
        py::list free_out;
        // Every parameter the fit reports gets a value, an uncertainty and a start, held ones too;
        // the list under free names those that were varied. With psi0 free and scale held, both
        // are keys of values but only psi0 is in free.
        for (const api::FitParameter& p : r.parameters) {
          values_out[p.name.c_str()] = p.value;
          errors[p.name.c_str()] = p.uncertainty;
          starts[p.name.c_str()] = p.start;
          if (p.free) free_out.append(p.name);
        }
        d["values"] = values_out;
        d["uncertainties"] = errors;
        d["starts"] = starts;
        d["free"] = free_out;
        d["chi2"] = r.chi2;
        d["reduced_chi2"] = r.reduced_chi2;
        d["points"] = r.points;
        d["iterations"] = r.iterations;
        d["model_runs"] = r.model_runs;
        // read_only copies, which is needed because r is gone when the lambda returns. The arrays
        // are locked, while the dict around them is an ordinary one the caller may change.
        d["psi"] = read_only(r.psi);
        d["measured"] = read_only(r.measured);
        d["fitted"] = read_only(r.fitted);
        d["report"] = r.report;
        return d;
      },
      py::kw_only(), py::arg("free") = std::vector<std::string>{"thickness", "psi0", "scale", "background"},
      py::arg("range") = py::none(), py::arg("measured") = "", py::arg("psi") = py::none(),
      py::arg("values") = py::none(), py::arg("thickness") = py::none(), py::arg("psi0") = py::none(),
      py::arg("scale") = py::none(), py::arg("background") = py::none(), py::arg("divergence") = py::none(),
      py::arg("max_iterations") = 50, py::arg("threads") = 0, py::arg("polarisation") = "sigma",
      py::arg("surface") = py::none(), py::arg("window") = 30.0, py::arg("max_beams") = 12,
      py::arg("absorption") = true, py::arg("rocking") = py::none(),
      R"(Fits the dynamical model to a measured scan.

The curve is y = scale * (R * G)(psi - psi0) + background, with R the primary's reflectivity
of the plate and G a normalised Gaussian in psi of FWHM divergence (degrees).

Parameters
----------
free : list of str
    Any of thickness, psi0, scale, background, divergence.
range : tuple of float, optional
    The psi range (degrees) of the fit; the whole scan when not given.
measured : str
    FILE[#SELECTOR] in place of the deck's measured scan.
psi : numpy.ndarray, optional
    The steps of a scan given as arrays (degrees, on the deck's steps), in place of a file.
values : numpy.ndarray, optional
    Its values (counts per second).
thickness : float, optional
    Micrometres: the start, or the plate held when thickness is not free.
psi0 : float, optional
    Starting value, degrees.
scale : float, optional
    Starting value.
background : float, optional
    Starting value, counts per second.
divergence : float, optional
    Starting value, degrees (FWHM).
max_iterations : int
    Of each round of the minimiser.
threads : int
    Threads of each run (0: every core).
polarisation : str
    The incident wave: sigma, pi or unpolarised.
surface : tuple of float, optional
    The surface's outward normal; the primary's when not given.
window : float
    A wave takes part when abs(beta) <= window abs(chi_0).
max_beams : int
    N at most, 2 to 24.
absorption : bool
    False: f'' = 0.
rocking : tuple of float, optional
    (from, to, step) microradians: the integrated reflectivity is fitted.

Returns
-------
dict
    ok, message, values, uncertainties, starts, free, chi2, reduced_chi2, points, iterations,
    model_runs, psi, measured, fitted (numpy arrays), report.)");
}

}  // namespace korva::python

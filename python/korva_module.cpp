// The Python module `korva`: models, simulations and their events as numpy arrays.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/fit.h"
#include "api/fit_page.h"
#include "api/energy_map.h"
#include "api/model.h"
#include "api/simulation.h"

namespace py = pybind11;
namespace api = korva::api;

namespace {

// A fit's numbers as a dict (the same as `korva fit` prints): status, message, points,
// iterations, chi2, reduced_chi2, free, parameters {name: {value, uncertainty, ...}},
// correlation (free x free), psi, measured, fitted, residuals, sigma, the fitted deck's text and
// the page's PostScript text.
py::dict fit_dict(const api::FitResult& r) {
  py::dict d;
  d["ok"] = r.ok();
  d["status"] = api::fit_status_name(r.status);
  d["message"] = r.message;
  d["points"] = r.points;
  d["iterations"] = r.iterations;
  d["chi2"] = r.chi2;
  d["reduced_chi2"] = r.reduced_chi2;
  d["counting_time"] = r.counting_time;
  d["free"] = r.free;
  py::dict params;
  for (const api::FitParameter& p : r.parameters) {
    py::dict q;
    q["value"] = p.value;
    q["start"] = p.start;
    q["unit"] = p.unit;
    q["free"] = p.free;
    q["determined"] = p.determined;
    // None for a parameter the data cannot determine (never NaN) and for held ones.
    q["uncertainty"] = p.free && p.determined ? py::object(py::float_(p.uncertainty)) : py::object(py::none());
    q["at_bound"] = p.at_bound;
    params[py::str(p.name)] = q;
  }
  d["parameters"] = params;
  const auto n = static_cast<py::ssize_t>(r.free.size());
  py::array_t<double> c({n, n});
  std::copy(r.correlation.begin(), r.correlation.end(), c.mutable_data());
  d["correlation"] = c;
  d["psi"] = std::vector<double>(r.psi);
  d["measured"] = std::vector<double>(r.measured);
  d["fitted"] = std::vector<double>(r.fitted);
  d["residuals"] = std::vector<double>(r.residuals);
  d["sigma"] = std::vector<double>(r.sigma);
  d["fitted_deck"] = r.model ? py::object(py::str(api::fitted_deck_text(r))) : py::object(py::none());
  // The page of the fit as `korva fit` writes it (None without a fitted scan).
  d["page"] = r.psi.empty() ? py::object(py::none()) : py::object(py::str(api::fit_page_text(r)));
  return d;
}

// One event as a row of the numpy structured array.
struct EventRow {
  std::int32_t pass;
  double wavelength;
  std::int32_t secondary[3];
  std::int32_t coupling[3];
  double psi, gain, loss, width, gain_integrated, loss_integrated;
  double F_secondary, F_coupling, theta_secondary, theta_coupling, phase_secondary, phase_coupling;
  double polarisation, absorption, beta;
  std::int32_t direction, extinction_code;
  bool in_scan;
};

EventRow row_of(const api::Event& e) {
  EventRow r{};
  r.pass = e.pass;
  r.wavelength = e.wavelength;
  for (int i = 0; i < 3; ++i) {
    r.secondary[i] = e.secondary[i];
    r.coupling[i] = e.coupling[i];
  }
  r.psi = e.psi;
  r.gain = e.gain;
  r.loss = e.loss;
  r.gain_integrated = e.gain_integrated;
  r.loss_integrated = e.loss_integrated;
  r.width = e.width;
  r.F_secondary = e.F_secondary;
  r.F_coupling = e.F_coupling;
  r.theta_secondary = e.theta_secondary;
  r.theta_coupling = e.theta_coupling;
  r.phase_secondary = e.phase_secondary;
  r.phase_coupling = e.phase_coupling;
  r.polarisation = e.polarisation;
  r.absorption = e.absorption;
  r.beta = e.beta;
  r.direction = e.direction;
  r.extinction_code = e.extinction_code;
  r.in_scan = e.in_scan;
  return r;
}

py::array_t<double> array_of(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

py::array events_array(const std::vector<api::Event>& events) {
  py::array_t<EventRow> a(static_cast<py::ssize_t>(events.size()));
  EventRow* rows = a.mutable_data();
  for (std::size_t i = 0; i < events.size(); ++i) rows[i] = row_of(events[i]);
  return a;
}

const char* status_name(api::Status s) {
  switch (s) {
    case api::Status::Finished: return "finished";
    case api::Status::FinishedWithError: return "error";
    case api::Status::Stopped: return "stopped";
  }
  return "error";
}

// A simulation with the GIL released while it computes; a Python progress callback is called
// with the GIL held, and an exception it raises stops the run and is raised again here.
api::Simulation simulate_released(const api::Model& model, api::SimulateOptions options, py::object progress) {
  std::optional<py::error_already_set> raised;
  if (!progress.is_none()) {
    options.progress = [&progress, &raised](const api::Progress& p) {
      py::gil_scoped_acquire gil;
      if (raised) return false;
      try {
        py::dict d;
        d["pass"] = p.pass;
        d["passes"] = p.passes;
        d["events"] = p.events;
        d["search"] = p.search;
        d["scan"] = p.scan;
        const py::object answer = progress(d);
        return answer.is_none() || answer.cast<bool>();
      } catch (py::error_already_set& e) {
        raised.emplace(std::move(e));
        return false;
      }
    };
  }
  api::Simulation s;
  {
    py::gil_scoped_release release;
    s = api::simulate(model, options);
  }
  if (raised) throw std::move(*raised);
  return s;
}

api::Model adjusted(const api::Model& model, std::optional<std::pair<double, double>> psi,
                    std::optional<double> steps, std::optional<double> wavelength, std::optional<double> energy,
                    std::optional<double> incident = std::nullopt) {
  if (wavelength && energy) throw api::ValueError("give the wavelength or the energy, not both");
  api::Model m = model;
  if (incident) m = m.with_incident(*incident);
  if (psi) m = m.with_psi_range(psi->first, psi->second);
  if (steps) m = m.with_steps_per_degree(*steps);
  if (wavelength) m = m.with_wavelength(*wavelength);
  if (energy) m = m.with_energy_kev(*energy);
  return m;
}

api::SimulateOptions options_of(int threads, const std::string& measured, bool write_files,
                                const std::string& report_path, double max_search) {
  api::SimulateOptions o;
  o.threads = threads;
  o.measured = measured;
  o.write_files = write_files;
  o.report_path = report_path;
  o.max_search_triples = max_search;
  return o;
}

py::dict primary_dict(const api::PrimaryFigures& p) {
  py::dict d;
  d["bragg_angle"] = p.bragg_angle;
  d["intensity"] = p.intensity;
  d["events_in_turn"] = p.events_in_turn;
  d["psi_offset"] = p.psi_offset;
  d["primary_scan_level"] = p.primary_scan_level;
  d["calculated_max"] = p.calculated_max;
  d["calculated_min"] = p.calculated_min;
  d["measured_max"] = p.measured_max;
  d["measured_min"] = p.measured_min;
  d["measured_primary"] = p.measured_primary;
  d["measured_primary_error"] = p.measured_primary_error;
  d["shift_steps"] = p.shift_steps;
  return d;
}


template <class T>
py::array_t<T> numpy_of(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The map as a dict of numpy arrays: per energy, per event curve and per point.
py::dict map_dict(const api::EnergyMap& r) {
  const korva::EnergyMap& m = r.map;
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
  points["energy_index"] = numpy_of(m.energy);
  points["psi"] = numpy_of(m.psi);
  points["gain"] = numpy_of(m.gain);
  points["loss"] = numpy_of(m.loss);
  points["width"] = numpy_of(m.fwhm);
  d["points"] = points;
  py::list free;
  for (const korva::FreeInterval& f : r.free) free.append(py::make_tuple(f.from, f.to));
  d["free"] = free;
  py::list strong;
  for (const korva::StrongCurve& c : r.strong) {
    py::dict e;
    e["secondary"] = py::make_tuple(m.h[c.curve], m.k[c.curve], m.l[c.curve]);
    e["direction"] = static_cast<int>(m.direction[c.curve]);
    e["psi_first"] = c.at_first ? py::object(py::float_(c.psi_first)) : py::object(py::none());
    e["psi_last"] = c.at_last ? py::object(py::float_(c.psi_last)) : py::object(py::none());
    e["peak"] = c.peak;
    e["peak_is_gain"] = c.peak_is_gain;
    e["peak_kev"] = c.peak_kev;
    strong.append(e);
  }
  d["strong"] = strong;
  py::list edges;
  for (const korva::AbsorptionEdge& e : r.edges) edges.append(py::make_tuple(e.label, e.kev));
  d["edges"] = edges;
  d["threshold"] = r.threshold;
  d["psi_window"] = py::make_tuple(r.psi_from, r.psi_to);
  return d;
}

const char* const kModuleDoc = R"(KORVA-99: the Renninger (psi) scan of one reflection of a crystal.

A Model is an input deck read once (from a deck file, a deck text or a CIF). Its simulate()
runs every wavelength pass of the multiple-diffraction engine and returns a Simulation: the
listed events as a numpy structured array, the psi grid, the calculated and measured scans
as numpy arrays, the primary figures and the report text. Nothing is written to disk unless
asked (write_files=True, report_path=...). The GIL is released while a simulation runs, so
simulations in several threads run at once.

    import korva
    sim = korva.run("examples/si222ag2_obs.inp")
    sim.psi, sim.calculated, sim.measured, sim.events["psi"]

Errors of a deck or a CIF raise korva.DeckError or korva.CifError (both korva.Error) with
the program's own message; impossible values raise korva.ValueError (a ValueError).)";

const char* const kSimulateDoc = R"(Runs the model and returns a Simulation.

psi=(from, to): the psi range in degrees; steps_per_degree: scan steps per degree;
wavelength (Angstrom) or energy_kev: the synchrotron line (synchrotron decks only);
threads: 0 for every core; measured: "FILE[#SELECTOR]" read in place of the deck's measured
scan; write_files: write the page (.ps) and the calculated scan (.cal) as the deck names
them; report_path: write the report there too; max_search: the largest index box of the
event search; progress: a function called often with a dict (pass, passes, events, search,
scan); when it returns False the run stops (status "stopped", no files left behind);
incident: the incident intensity I0 in counts per mm^2 and second, used when no reference
reflection gives one (default: the deck's incident=, else 2.0E7 for a tube or explicit
wavelengths and 1.0E8 for synchrotron radiation). A wavelength or energy keeps the deck's
source of f', f'': the word xraylib takes them anew at the new energy.)";

}  // namespace

PYBIND11_MODULE(korva, m) {
  PYBIND11_NUMPY_DTYPE(EventRow, pass, wavelength, secondary, coupling, psi, gain, loss, width, gain_integrated,
                       loss_integrated, F_secondary,
                       F_coupling, theta_secondary, theta_coupling, phase_secondary, phase_coupling, polarisation,
                       absorption, beta, direction, extinction_code, in_scan);
  m.doc() = kModuleDoc;

  static py::exception<api::Error> error(m, "Error");
  error.doc() = "An error of KORVA-99: the message is the program's own.";
  static py::exception<api::DeckError> deck_error(m, "DeckError", error.ptr());
  deck_error.doc() = "The deck cannot be opened or does not read; the message names the line.";
  static py::exception<api::CifError> cif_error(m, "CifError", error.ptr());
  cif_error.doc() = "The CIF cannot be read or turned into a deck; the message names file, block and item.";
  static py::exception<api::ValueError> value_error(m, "ValueError", PyExc_ValueError);
  value_error.doc() = "An impossible value was given (a ValueError).";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const api::ValueError& e) {
      PyErr_SetString(value_error.ptr(), e.what());
    } catch (const api::DeckError& e) {
      PyErr_SetString(deck_error.ptr(), e.what());
    } catch (const api::CifError& e) {
      PyErr_SetString(cif_error.ptr(), e.what());
    } catch (const api::Error& e) {
      PyErr_SetString(error.ptr(), e.what());
    }
  });

  py::class_<api::Simulation>(m, "Simulation", "The result of one simulated psi scan.")
      .def_property_readonly("status", [](const api::Simulation& s) { return status_name(s.status); },
                             "\"finished\", \"error\" (see message) or \"stopped\"")
      .def_readonly("exit_code", &api::Simulation::exit_code, "what the command line exits with: 0 or 1")
      .def_readonly("message", &api::Simulation::message, "why the run did not finish, from the report")
      .def_readonly("warnings", &api::Simulation::warnings,
                    "what the run warns of (the report has it too): a cell without the symmetry of the group, "
                    "f', f'' that do not belong to the beam's wavelength")
      .def_property_readonly("events", [](const api::Simulation& s) { return events_array(s.events); },
                             "listed events of every pass (numpy structured array): pass, wavelength (A), "
                             "secondary and coupling indices, psi (deg), gain and loss (peak, counts/s: the report's "
                             "Ikorva and Iaufhe), gain_integrated and loss_integrated (counts/s * deg), width "
                             "(FWHM, deg), structure factors, Bragg angles (deg), phases (rad), polarisation, "
                             "absorption, beta (deg), direction (1: psi+, 2: psi-), extinction_code, in_scan (psi within "
                             "the scan's range: the report's event lines)")
      .def_property_readonly("psi", [](const api::Simulation& s) { return array_of(s.psi); },
                             "psi of every scan step, degrees")
      .def_property_readonly("calculated", [](const api::Simulation& s) { return array_of(s.calculated); },
                             "calculated scan, counts per second (the values of the .cal file)")
      .def_property_readonly("measured", [](const api::Simulation& s) { return array_of(s.measured); },
                             "measured scan on the same grid, counts per second; NaN where not measured")
      .def_readonly("has_measured", &api::Simulation::has_measured, "a measured scan was read")
      .def_property_readonly("primary", [](const api::Simulation& s) { return primary_dict(s.primary); },
                             "figures of the primary reflection and the scans (dict)")
      .def_readonly("report", &api::Simulation::report, "the report text")
      .def_readonly("page_text", &api::Simulation::page_text,
                    "the PostScript page as text (when no files were written; empty without a page)")
      .def_readonly("calculated_text", &api::Simulation::calculated_text,
                    "the calculated-scan file's text (when no files were written)")
      .def_readonly("page_file", &api::Simulation::page_file, "the page written (write_files), else empty")
      .def_readonly("calculated_file", &api::Simulation::calculated_file, "the .cal written, else empty")
      .def_readonly("measured_file", &api::Simulation::measured_file, "the measured scan read, else empty")
      .def("__repr__", [](const api::Simulation& s) {
        return "<korva.Simulation " + std::string(status_name(s.status)) + ", " + std::to_string(s.events.size()) +
               " listed events, " + std::to_string(s.psi.size()) + " steps>";
      });

  py::class_<api::Model>(m, "Model", "An input deck read once; simulate() runs it. A Model never changes.")
      .def_static("from_deck", &api::Model::from_deck, py::arg("path"),
                  "Reads a deck file (its file names are taken in its folder). Raises DeckError.")
      .def_static("from_text", &api::Model::from_text, py::arg("text"), py::arg("folder") = "",
                  "Reads a deck held as text; folder is where its file names are taken. Raises DeckError.")
      .def_static(
          "from_cif",
          [](const std::string& path, std::array<int, 3> hkl, const std::string& radiation,
             std::pair<double, double> psi, double steps_per_degree, std::optional<double> threshold,
             const std::string& block, const std::string& folder, const std::string& dispersion,
             double relative_threshold) {
            api::CifOptions o;
            o.hkl = hkl;
            o.radiation = radiation;
            o.psi_from = psi.first;
            o.psi_to = psi.second;
            o.steps_per_degree = steps_per_degree;
            o.threshold = threshold;
            o.relative_threshold = relative_threshold;
            o.block = block;
            o.dispersion = dispersion;
            return api::Model::from_cif(path, o, folder);
          },
          py::arg("path"), py::kw_only(), py::arg("hkl"), py::arg("radiation") = "Cu",
          py::arg("psi") = std::pair<double, double>(-180.0, 180.0), py::arg("steps_per_degree") = 50.0,
          py::arg("threshold") = py::none(), py::arg("block") = "", py::arg("folder") = "", py::arg("dispersion") = "",
          py::arg("relative_threshold") = 0.05,
          "A deck made from a CIF as `korva from-cif` makes it: hkl=(h, k, l), radiation (Cu, Mo, Ag, a "
          "wavelength in A or sync:LAMBDA:AMONO:H,K,L:FMONO), psi=(from, to), steps_per_degree, threshold, "
          "block, dispersion ('xraylib', 'tables' or 'none'; default: tables for a tube, xraylib otherwise), "
          "threshold (counts/s of a listed event) or else relative_threshold (a fraction of the strongest event "
          "in the psi range, which the run finds). Raises CifError.")
      .def_property_readonly("text", &api::Model::text, "the deck text")
      .def_property_readonly("path", &api::Model::path, "the deck file, empty for a text")
      .def_property_readonly("title", &api::Model::title, "the deck's title line")
      .def_property_readonly("primary", &api::Model::primary, "the primary reflection (h, k, l)")
      .def_property_readonly("wavelength", &api::Model::wavelength, "the first wavelength, Angstrom")
      .def_property_readonly("psi_range", &api::Model::psi_range, "psi range, degrees")
      .def_property_readonly("steps_per_degree", &api::Model::steps_per_degree, "scan steps per degree")
      .def_property_readonly("echo", &api::Model::echo, "what the report shows of the deck")
      .def_property_readonly("warnings", &api::Model::warnings, "what reading the deck warns of")
      .def_property_readonly("incident", &api::Model::incident_used,
                             "the incident intensity I0 a run uses without reference reflections, counts per mm^2 "
                             "and second (the deck's incident= or the radiation's default)")
      .def(
          "simulate",
          [](const api::Model& model, std::optional<std::pair<double, double>> psi, std::optional<double> steps,
             std::optional<double> wavelength, std::optional<double> energy_kev, int threads,
             const std::string& measured, bool write_files, const std::string& report_path, double max_search,
             py::object progress, std::optional<double> incident) {
            const api::Model m = adjusted(model, psi, steps, wavelength, energy_kev, incident);
            return simulate_released(m, options_of(threads, measured, write_files, report_path, max_search),
                                     progress);
          },
          py::kw_only(), py::arg("psi") = py::none(), py::arg("steps_per_degree") = py::none(),
          py::arg("wavelength") = py::none(), py::arg("energy_kev") = py::none(), py::arg("threads") = 0,
          py::arg("measured") = "", py::arg("write_files") = false, py::arg("report_path") = "",
          py::arg("max_search") = korva::kDefaultMaxSearchTriples, py::arg("progress") = py::none(),
          py::arg("incident") = py::none(), kSimulateDoc)
      .def(
          "energy_map",
          [](const api::Model& model, std::tuple<double, double, double> energy,
             std::optional<std::pair<float, float>> psi, std::optional<float> threshold, int threads) {
            api::MapOptions o;
            o.kev_from = std::get<0>(energy);
            o.kev_to = std::get<1>(energy);
            o.kev_step = std::get<2>(energy);
            if (psi) {
              o.psi_from = psi->first;
              o.psi_to = psi->second;
            }
            o.threshold = threshold;
            o.threads = threads;
            api::EnergyMap r;
            {
              py::gil_scoped_release release;
              r = api::energy_map(model, o);
            }
            if (!r.ok) throw api::Error(r.error);
            return map_dict(r);
          },
          py::kw_only(), py::arg("energy"), py::arg("psi") = py::none(), py::arg("threshold") = py::none(),
          py::arg("threads") = 2,
          "The psi-energy map, as `korva map` computes it (f', f'' and absorption from xraylib): "
          "energy=(from, to, step) in keV, psi=(a, b), threshold in counts/s. Returns a dict of numpy "
          "arrays: energy_kev, wavelength, curves (secondary h k l, coupling hc kc lc, direction, "
          "first_point), points (curve, energy_index, psi, gain, loss, width), and the free psi "
          "intervals (widest first), the strong events and the absorption edges in range.")
      .def(
          "fit",
          [](const api::Model& model, std::vector<std::string> free, std::optional<std::pair<double, double>> range,
             double counting_time, const std::string& measured, int max_iterations, int threads,
             const std::string& page) {
            api::FitOptions o;
            o.free = std::move(free);
            if (range) o.range = std::array<double, 2>{range->first, range->second};
            o.counting_time = counting_time;
            o.measured = measured;
            o.max_iterations = max_iterations;
            o.threads = threads;
            api::FitResult r;
            {
              py::gil_scoped_release release;
              r = api::fit(model, o);
            }
            py::dict d = fit_dict(r);
            if (!page.empty() && !r.psi.empty()) {
              api::PageFiles files;
              {
                py::gil_scoped_release release;
                files = api::write_fit_page(r, page);
              }
              d["page_files"] = files.written;
              d["page_note"] = files.note;
            }
            return d;
          },
          py::kw_only(), py::arg("free") = std::vector<std::string>{"psi0", "scale", "background"},
          py::arg("range") = py::none(), py::arg("counting_time") = 1.0, py::arg("measured") = "",
          py::arg("max_iterations") = 100, py::arg("threads") = 0, py::arg("page") = "",
          "Fits scale * calculated(psi - psi0) + background to the measured scan (weighted least squares, "
          "weights from counting statistics with counting_time seconds per step); eta, radius, diverp and "
          "divers rerun the model. Returns a dict with the numbers `korva fit` prints; 'ok' is False and "
          "'message' says why when the fit failed. 'page' holds the PostScript page of the fit (measured and "
          "fitted scans, residuals); page=FILE writes it, with its PDF and PNG beside it ('page_files'), and "
          "raises korva.Error when it cannot be written.");

  m.def(
      "run",
      [](const std::string& path, int threads, const std::string& measured, bool write_files,
         const std::string& report_path, py::object progress, std::optional<double> incident) {
        api::Model model = api::Model::from_deck(path);
        if (incident) model = model.with_incident(*incident);
        return simulate_released(model, options_of(threads, measured, write_files, report_path, korva::kDefaultMaxSearchTriples), progress);
      },
      py::arg("path"), py::kw_only(), py::arg("threads") = 0, py::arg("measured") = "", py::arg("write_files") = false,
      py::arg("report_path") = "", py::arg("progress") = py::none(), py::arg("incident") = py::none(),
      "Runs a deck file as the command line does, but writes nothing unless asked, and returns the "
      "Simulation. A deck that cannot be opened or read raises DeckError with the program's message; "
      "a run that ends early (a primary reflection out of reach, a measured scan that cannot be read) "
      "gives status \"error\" and the message (the report has it too).");
  m.def("kev_to_angstrom", &api::kev_to_angstrom, py::arg("kev"), "Wavelength (Angstrom) of a photon energy (keV).");
  m.def("angstrom_to_kev", &api::angstrom_to_kev, py::arg("angstrom"), "Photon energy (keV) of a wavelength (Angstrom).");
}

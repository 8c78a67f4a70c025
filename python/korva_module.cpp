// The Python module `korva`: models, simulations and their events as numpy arrays.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <chrono>
#include <cstdio>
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
  // Fills the dict for a failed fit as well as for a good one; the caller is meant to look at ok
  // and message first. Parts that may not exist, such as the fitted deck and the page, become None
  // rather than missing keys.
  py::dict d;
  d["ok"] = r.ok();
  d["status"] = api::fit_status_name(r.status);
  d["message"] = r.message;
  d["points"] = r.points;
  d["iterations"] = r.iterations;
  d["chi2"] = r.chi2;
  d["reduced_chi2"] = r.reduced_chi2;
  d["counting_time"] = r.counting_time;
  // A chain of two tests: whatever is neither Given nor File is reported as estimated.
  d["counting_source"] = r.counting_source == api::CountingTime::Given ? "given"
                         : r.counting_source == api::CountingTime::File ? "file" : "estimated";
  d["counting_text"] = r.counting_text;
  d["note"] = r.note;
  d["free"] = r.free;
  py::dict params;
  for (const api::FitParameter& p : r.parameters) {
    // A fresh dict for each parameter. Reusing one would make all the names refer to the same
    // object with the last parameter's values.
    py::dict q;
    q["value"] = p.value;
    q["start"] = p.start;
    q["unit"] = p.unit;
    // free and determined together decide the uncertainty below: a held parameter, or a free one
    // the data leave open, has None there, and only a free and determined one has a number.
    q["free"] = p.free;
    q["determined"] = p.determined;
    // None for a parameter the data cannot determine (never NaN) and for held ones.
    q["uncertainty"] = p.free && p.determined ? py::object(py::float_(p.uncertainty)) : py::object(py::none());
    q["at_bound"] = p.at_bound;
    params[py::str(p.name)] = q;
  }
  d["parameters"] = params;
  // The side of the correlation matrix is the number of free parameters, not of all parameters:
  // with three free ones the array is 3 x 3, even if more are listed in parameters.
  const auto n = static_cast<py::ssize_t>(r.free.size());
  py::array_t<double> c({n, n});
  // Copies the flat vector into the matrix storage, so r.correlation must hold n * n values, 9 for
  // three free parameters. A correlation matrix is symmetric, so it does not matter whether the
  // vector runs by rows or by columns.
  std::copy(r.correlation.begin(), r.correlation.end(), c.mutable_data());
  d["correlation"] = c;
  // The scans come out as Python lists of floats through pybind11's STL conversion, unlike the
  // correlation, which is a numpy array.
  d["psi"] = std::vector<double>(r.psi);
  d["measured"] = std::vector<double>(r.measured);
  d["fitted"] = std::vector<double>(r.fitted);
  d["residuals"] = std::vector<double>(r.residuals);
  d["sigma"] = std::vector<double>(r.sigma);
  // The deck text can only be made when the result carries a model, hence the test before the
  // call.
  d["fitted_deck"] = r.model ? py::object(py::str(api::fitted_deck_text(r))) : py::object(py::none());
  // The page of the fit as `korva fit` writes it (None without a fitted scan).
  d["page"] = r.psi.empty() ? py::object(py::none()) : py::object(py::str(api::fit_page_text(r)));
  return d;
}

// One event as a row of the numpy structured array.
struct EventRow {
  // The member names become the field names seen from Python, through the dtype registration in
  // the module's init. A member added here has to be added both there and in row_of. The int32
  // types fix the width of the integer fields on every platform.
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
  // The braces start every member at zero, so a member that row_of does not set would read as 0
  // and not as leftover memory.
  EventRow r{};
  r.pass = e.pass;
  r.wavelength = e.wavelength;
  // The triples are C arrays in the row, which cannot be assigned whole, so they are copied index
  // by index.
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

// Copies the vector into memory that numpy owns. Python code may therefore change the array, or
// keep it after the simulation is gone, without touching the simulation.
py::array_t<double> array_of(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Converts the list row by row into a new structured array at each call. The dtype of EventRow
// must have been registered before the first call, which the module's init does.
py::array events_array(const std::vector<api::Event>& events) {
  py::array_t<EventRow> a(static_cast<py::ssize_t>(events.size()));
  // numpy's storage is addressed directly as EventRow, which works because the registered dtype
  // takes its offsets from the struct itself, padding included.
  EventRow* rows = a.mutable_data();
  for (std::size_t i = 0; i < events.size(); ++i) rows[i] = row_of(events[i]);
  return a;
}

const char* status_name(api::Status s) {
  // Each known status returns from the switch; the line after it makes any other value read as an
  // error rather than leaving the function without a result.
  switch (s) {
    case api::Status::Finished: return "finished";
    case api::Status::FinishedWithError: return "error";
    case api::Status::Stopped: return "stopped";
  }
  return "error";
}

// A run that ended early with an error: raised as korva.RunError (message, report, exit_code).
struct RunFailed {
  // Held by value, because the run's local result is gone by the time the exception translator
  // reads the message, report and exit code from it.
  api::Simulation simulation;
};

// Python's signal handlers (KeyboardInterrupt on Ctrl-C) run only when the interpreter gets
// to them: while the GIL is released for a run, this takes it at most every 50 ms from the
// run's progress calls and lets them run. The exception they raise stops the run and is raised
// again once it has ended; so does one a Python progress callback raises.
class InterruptWatch {
public:
  // False when the run is to stop.
  bool check() {
    // Once an exception is kept, every later call answers false at once. This also protects the
    // first exception from being replaced by a second signal.
    if (raised_) return false;
    const auto now = std::chrono::steady_clock::now();
    // Keeps the cost of frequent progress calls low: a call 20 ms after the last look returns true
    // without touching the GIL, and one after 50 ms or more goes on to the signals.
    if (now - last_ < std::chrono::milliseconds(50)) return true;
    last_ = now;
    // Needed because the calling thread runs with the GIL released; both the signal check and the
    // fetching of the error below require it.
    py::gil_scoped_acquire gil;
    // Zero means that no handler raised. Python runs signal handlers in its main thread only, so
    // for a run started from another thread this finds nothing to do.
    if (PyErr_CheckSignals() == 0) return true;
    // The default constructor of error_already_set takes the pending Python error over and clears
    // it from the interpreter. It must run while that error is set, so no Python call may come
    // between the check and this line.
    raised_.emplace();
    return false;
  }
  // For an exception caught elsewhere, such as in a progress callback. From then on check()
  // answers false, so the run gets the same request to stop as after a signal.
  void keep(py::error_already_set&& e) { raised_.emplace(std::move(e)); }
  bool raised() const { return raised_.has_value(); }
  // Raises the exception that stopped the run, if one did (with the GIL held).
  void raise_again() {
    // Moves the exception out, so this is to be called once, after the run has ended. The optional
    // itself stays filled, and check() goes on answering false.
    if (raised_) throw std::move(*raised_);
  }

private:
  // Serves as the stop flag and as the store of the exception. It can hold references to Python
  // objects, so the watch must be destroyed with the GIL held; its users declare it outside the
  // block that releases the GIL.
  std::optional<py::error_already_set> raised_;
  std::chrono::steady_clock::time_point last_{};
};

// A simulation with the GIL released while it computes; a Python progress callback is called
// with the GIL held, and an exception it raises (or a KeyboardInterrupt) stops the run and is
// raised again here.
api::Simulation simulate_released(const api::Model& model, api::SimulateOptions options, py::object progress) {
  // Lives outside the release block below, since both raise_again and its destructor need the GIL.
  InterruptWatch watch;
  options.progress = [&progress, &watch](const api::Progress& p) {
    // Asked before the Python callback, so that Ctrl-C works without a callback too, and so that
    // no callback is made after an exception has been kept.
    if (!watch.check()) return false;
    // This reads only the pointer of the object, so it can come before the GIL is taken; runs
    // without a callback then skip the lock entirely.
    if (progress.is_none()) return true;
    py::gil_scoped_acquire gil;
    try {
      // Each call gets a dict of its own, so a callback may store it without later calls changing
      // it.
      py::dict d;
      d["pass"] = p.pass;
      d["passes"] = p.passes;
      d["events"] = p.events;
      d["search"] = p.search;
      d["scan"] = p.scan;
      const py::object answer = progress(d);
      // No return value means go on. A function without a return statement would otherwise be
      // refused by the bool test that follows.
      if (answer.is_none()) return true;
      if (!PyBool_Check(answer.ptr())) {
        const std::string type = py::str(py::type::of(answer).attr("__name__"));
        // Sets the Python error first; the throw after it picks that error up. It is caught a few
        // lines below like an exception from the callback itself, so the wrong return value also
        // stops the run.
        PyErr_SetString(PyExc_TypeError, ("the progress callback must return True/False or None, not " + type).c_str());
        throw py::error_already_set();
      }
      // Python has a single True object, so comparing pointers is enough once the type is known to
      // be bool.
      return answer.ptr() == Py_True;
    } catch (py::error_already_set& e) {
      // Unwinding through the engine is avoided: the exception is put aside, the run is asked to
      // stop, and the exception is raised again after the run.
      watch.keep(std::move(e));
      return false;
    }
  };
  api::Simulation s;
  {
    // Lets other Python threads work during the computation. No Python object may be touched in
    // this block except after taking the GIL again, as the progress function does.
    py::gil_scoped_release release;
    s = api::simulate(model, options);
  }
  // The order matters: a run stopped by an exception ends with some status of its own, and the
  // exception has to be reported rather than that status.
  watch.raise_again();
  // A stopped run is not an error: when the callback returned False, the simulation is returned
  // with the status stopped.
  if (s.status == api::Status::FinishedWithError) throw RunFailed{std::move(s)};
  return s;
}

// Applies the overrides given for one run to a copy of the model. An empty optional leaves the
// deck's value alone, so a call without overrides runs the deck as it was read.
api::Model adjusted(const api::Model& model, std::optional<std::pair<double, double>> psi,
                    std::optional<double> steps, std::optional<double> wavelength, std::optional<double> energy,
                    std::optional<double> incident = std::nullopt) {
  // Both set the same quantity, so giving both is refused even if they agree; otherwise the one
  // applied last would win silently.
  if (wavelength && energy) throw api::ValueError("give the wavelength or the energy, not both");
  api::Model m = model;
  // Each step starts from the result of the step before, so the overrides add up: a new psi range
  // and a new wavelength both hold in the returned model.
  if (incident) m = m.with_incident(*incident);
  if (psi) m = m.with_psi_range(psi->first, psi->second);
  if (steps) m = m.with_steps_per_degree(*steps);
  if (wavelength) m = m.with_wavelength(*wavelength);
  if (energy) m = m.with_energy_kev(*energy);
  return m;
}

// Collects the plain values of a Python call into the options. The progress function is left unset
// here and is put in by simulate_released, which owns the objects it refers to.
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

// Copies the figures into a new dict, so changes made to it in Python do not reach the simulation.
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


// Keeps the element type of the vector, so integer columns stay integers in numpy and can be used
// as indices without a cast.
template <class T>
py::array_t<T> numpy_of(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The map as a dict of numpy arrays: per energy, per event curve and per point.
py::dict map_dict(const api::EnergyMap& r) {
  // m is the computed map itself; r adds what was derived from it, such as the free intervals, the
  // strong curves and the edges.
  const korva::EnergyMap& m = r.map;
  py::dict d;
  d["energy_kev"] = numpy_of(m.kev);
  d["wavelength"] = numpy_of(m.wavelength);
  d["primary_intensity"] = numpy_of(m.primary_intensity);
  // Arrays of equal standing: position i in each of them belongs to curve i. The index c.curve
  // used further down for the strong curves is such a position.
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
  // One entry per point. Two names differ from the C++ members: energy is given out as
  // energy_index, since it is a position and not a value in keV, and fwhm as width.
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
    // Looks the indices up by the curve's position, so an entry of strong can be read without
    // going back to the curves arrays.
    e["secondary"] = py::make_tuple(m.h[c.curve], m.k[c.curve], m.l[c.curve]);
    // The cast gives a plain Python int whatever integer type the map stores; a char type would
    // otherwise be turned into a one-character string.
    e["direction"] = static_cast<int>(m.direction[c.curve]);
    // psi_first counts only when at_first is set, and psi_last only when at_last is. None keeps a
    // caller from taking an unset number for an angle.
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
  d["strongest"] = m.strongest;
  // The window as the map result reports it, which is also known when the caller gave no psi.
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

Errors of a deck or a CIF raise korva.DeckError or korva.CifError, a run that ends early
raises korva.RunError, all of them korva.Error, with the program's own message; impossible
values raise korva.ValueError (a korva.Error and a ValueError).)";

const char* const kSimulateDoc = R"(Runs the model and returns a Simulation.

psi=(from, to): the psi range in degrees; steps_per_degree: scan steps per degree;
wavelength (Angstrom) or energy_kev: the synchrotron line (synchrotron decks only);
threads: 0 for every core (at most 4 per core, more are capped); measured: "FILE[#SELECTOR]" read in place of the deck's measured
scan; write_files: write the page (.ps) and the calculated scan (.cal) as the deck names
them; report_path: write the report there too; max_search: the largest index box of the
event search; progress: a function called often with a dict (pass, passes, events, search,
scan); when it returns False the run stops (status "stopped", no files left behind); it must
return True, False or None (else TypeError). A run that ends early with an error raises
korva.RunError (message, report, exit_code); impossible values raise korva.ValueError.
incident: the incident intensity I0 in counts per mm^2 and second, used when no reference
reflection gives one (default: the deck's incident=, else 2.0E7 for a tube or explicit
wavelengths and 1.0E8 for synchrotron radiation). A wavelength or energy keeps the deck's
source of f', f'': the word xraylib takes them anew at the new energy.)";

}  // namespace

// Runs once at import. The order inside matters: the event dtype first, then the exception classes
// with the base before those derived from it, then the translator that uses them, and the classes
// and functions last.
PYBIND11_MODULE(korva, m) {
  // Makes numpy know EventRow as a structured dtype with these names as fields. Without it,
  // creating the array in events_array fails. A member that is not listed stays invisible to
  // Python.
  PYBIND11_NUMPY_DTYPE(EventRow, pass, wavelength, secondary, coupling, psi, gain, loss, width, gain_integrated,
                       loss_integrated, F_secondary,
                       F_coupling, theta_secondary, theta_coupling, phase_secondary, phase_coupling, polarisation,
                       absorption, beta, direction, extinction_code, in_scan);
  m.doc() = kModuleDoc;

  // One hierarchy: every exception of the module is a korva.Error; korva.ValueError is also
  // the builtin ValueError.
  static py::exception<api::Error> error(m, "Error");
  error.doc() = "An error of KORVA-99: the message is the program's own.";
  // The third argument makes the class a subclass of korva.Error in Python. These objects are
  // static because the translator below captures nothing and reaches them by name long after this
  // function has returned.
  static py::exception<api::DeckError> deck_error(m, "DeckError", error.ptr());
  deck_error.doc() = "The deck cannot be opened or does not read; the message names the line.";
  static py::exception<api::CifError> cif_error(m, "CifError", error.ptr());
  cif_error.doc() = "The CIF cannot be read or turned into a deck; the message names file, block and item.";
  // This only creates the Python class; RunFailed is turned into it by the translator, which also
  // attaches the attributes.
  static py::exception<RunFailed> run_error(m, "RunError", error.ptr());
  run_error.doc() =
      "The run ended early with an error (the primary reflection out of reach, too many steps or events, a "
      "measured scan that cannot be read, ...): the message is the report's, with the deck line; the "
      "attributes report and exit_code hold the report text and what the command line exits with.";
  static const py::handle value_error = [&m] {
    // Two bases are wanted, so that except korva.Error and except ValueError both catch it. The
    // class is therefore made with Python's C function, which accepts a tuple of bases.
    const py::tuple bases = py::make_tuple(error, py::handle(PyExc_ValueError));
    PyObject* type = PyErr_NewExceptionWithDoc("korva.ValueError", "An impossible value was given (a ValueError).",
                                               bases.ptr(), nullptr);
    // A null result means that Python has already set an error; throwing this passes that error on
    // and makes the import fail with it.
    if (type == nullptr) throw py::error_already_set();
    // The module takes a reference of its own. The one from the creation is never given back, so
    // the static handle stays valid even if the name is deleted from the module.
    m.add_object("ValueError", py::handle(type));
    return py::handle(type);
  }();
  // Receives C++ exceptions that leave a bound function and sets the matching Python error. An
  // exception that none of the handlers names leaves this function again, and pybind11 passes it
  // on to the translators registered before.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const RunFailed& f) {
      const api::Simulation& s = f.simulation;
      const py::object type = py::reinterpret_borrow<py::object>(run_error.ptr());
      // An instance is built here, not just a message set, because attributes have to be attached.
      // An empty message gets a general text, so that the traceback is never blank.
      py::object e = type(s.message.empty() ? std::string("the run ended with an error") : s.message);
      // Holds the run's own message even when it is empty, so it can differ from the text that
      // str() gives.
      e.attr("message") = s.message;
      e.attr("report") = s.report;
      e.attr("exit_code") = s.exit_code;
      // Python takes its own reference to the instance, so e may go out of scope here.
      PyErr_SetObject(run_error.ptr(), e.ptr());
    } catch (const api::ValueError& e) {
      // The specific types are tried before api::Error. The first handler that fits wins, so a
      // type derived from api::Error would be reported as a plain korva.Error if the general
      // handler stood above it.
      PyErr_SetString(value_error.ptr(), e.what());
    } catch (const api::DeckError& e) {
      PyErr_SetString(deck_error.ptr(), e.what());
    } catch (const api::CifError& e) {
      PyErr_SetString(cif_error.ptr(), e.what());
    } catch (const api::Error& e) {
      PyErr_SetString(error.ptr(), e.what());
    }
  });

  // No constructor is bound, so Python code gets a Simulation only from a run. The events, psi,
  // calculated and measured properties copy their data at each reading: in a loop, read the array
  // once into a variable instead of writing sim.psi[i] each time.
  py::class_<api::Simulation>(m, "Simulation", "The result of one simulated psi scan.")
      .def_property_readonly("status", [](const api::Simulation& s) { return status_name(s.status); },
                             "\"finished\" or \"stopped\" (a run that ends with an error raises korva.RunError)")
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

  // Without a bound constructor, a Model comes from one of the three static functions, each of
  // which reads its input in full before returning.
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
            // Gathers the keyword arguments into one options object. Those not given arrive with
            // the defaults listed below, such as psi from -180 to 180 and 50 steps per degree.
            api::CifOptions o;
            o.hkl = hkl;
            o.radiation = radiation;
            o.psi_from = psi.first;
            o.psi_to = psi.second;
            o.steps_per_degree = steps_per_degree;
            // Both thresholds are handed on, this one possibly empty; an absolute threshold and a
            // relative one are thus never mixed or compared here.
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
            // The overrides are applied first, so an impossible combination raises before the run
            // starts. The result is a local model, and the one Python holds can be run again
            // unchanged.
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
             std::optional<std::pair<double, double>> psi, std::optional<double> threshold, int threads,
             double threshold_share) {
            // Checks the request in steps, computes the map without the GIL and converts the
            // result. The double values from Python are tested before they are narrowed to float,
            // so the messages show what the caller wrote.
            api::MapOptions o;
            o.kev_from = std::get<0>(energy);
            o.kev_to = std::get<1>(energy);
            o.kev_step = std::get<2>(energy);
            char text[200];
            if (psi) {
              // Written as a negated condition so that NaN is refused too: every comparison with
              // NaN is false. (0, 4000) and (0, nan) both raise, while (-180, 180) passes.
              if (!(std::fabs(psi->first) <= 3600 && std::fabs(psi->second) <= 3600)) {
                std::snprintf(text, sizeof text, "psi (%.6g, %.6g): expected degrees within -3600 .. 3600, a < b, "
                              "at most 360 wide", psi->first, psi->second);
                throw api::ValueError(text);
              }
              // The bounds tested above guarantee that the values fit a float; converting a double
              // beyond the range of float is undefined.
              o.psi_from = static_cast<float>(psi->first);
              o.psi_to = static_cast<float>(psi->second);
            }
            // Without a threshold the option keeps its default, and threshold_share is what sets
            // the level.
            if (threshold) {
              // The same negated form as for psi, so NaN cannot slip through as a value that is
              // neither too small nor too large.
              if (!(*threshold >= korva::kMinThreshold && *threshold <= korva::kMaxThreshold)) {
                std::snprintf(text, sizeof text, "threshold %.6g: expected %.6g .. %.6g counts/s", *threshold,
                              double(korva::kMinThreshold), double(korva::kMaxThreshold));
                throw api::ValueError(text);
              }
              o.threshold = static_cast<float>(*threshold);
            }
            // Tested whether or not a threshold is given: the default 0.05 and 1 pass, while 0,
            // 1.5 and NaN raise.
            if (!(threshold_share > 0 && threshold_share <= 1)) {
              std::snprintf(text, sizeof text, "threshold_share %.6g: expected above 0 and at most 1", threshold_share);
              throw api::ValueError(text);
            }
            o.threshold_share = static_cast<float>(threshold_share);
            o.threads = threads;
            // A second check on the request as a whole, which also covers the energy range and the
            // thread count set above it. An empty text means that nothing is wrong.
            if (const std::string problem = korva::map_request_problem(o); !problem.empty())
              throw api::ValueError(problem);
            api::EnergyMap r;
            {
              // The map works on C++ data only, so other Python threads may run; the GIL is back
              // at the end of the block, before the dict is built.
              py::gil_scoped_release release;
              r = api::energy_map(model, o);
            }
            // Failure is reported in the result, not thrown by the computation, and becomes a
            // korva.Error here.
            if (!r.ok) throw api::Error(r.error);
            return map_dict(r);
          },
          py::kw_only(), py::arg("energy"), py::arg("psi") = py::none(), py::arg("threshold") = py::none(),
          py::arg("threads") = 0, py::arg("threshold_share") = korva::kDefaultThresholdShare,
          "The psi-energy map, as `korva map` computes it (f', f'' and absorption from xraylib): "
          "energy=(from, to, step) in keV, psi=(a, b) at most 360 degrees wide, threshold in counts/s "
          "(default: threshold_share, 0.05, of the strongest event of the map), threads 0 for every core. "
          "Returns a dict of numpy arrays: energy_kev, wavelength, curves (secondary h k l, coupling hc kc lc, "
          "direction, first_point), points (curve, energy_index, psi, gain, loss, width), and the free psi "
          "intervals (widest first; each end at least half an FWHM from every event above the threshold), the "
          "strong events, the absorption edges in range, the threshold and the strongest event.")
      .def(
          "fit",
          [](const api::Model& model, std::vector<std::string> free, std::optional<std::pair<double, double>> range,
             std::optional<double> counting_time, const std::string& measured, int max_iterations, int threads,
             const std::string& page) {
            api::FitOptions o;
            // free is this function's own copy, so its strings can be moved instead of copied
            // again.
            o.free = std::move(free);
            // An empty range stays empty in the options; a pair is repacked because the option
            // holds an array of two.
            if (range) o.range = std::array<double, 2>{range->first, range->second};
            o.counting_time = counting_time;
            o.measured = measured;
            o.max_iterations = max_iterations;
            o.threads = threads;
            // Options that cannot be used raise before anything runs; what the data say is in the dict.
            if (std::string option, m = api::fit_options_problem(o, &option); !m.empty())
              throw api::ValueError(option + ": " + m);
            InterruptWatch watch;
            // Atomic because the fit may look at it from other threads than the one that sets it.
            // It lives on this stack frame, so the fit must be finished with the pointer when it
            // returns, as it is called in place.
            std::atomic<bool> stop{false};
            o.stop = &stop;
            o.progress = [&watch, &stop](const api::Progress&) {
              // The flag is only ever set, never cleared, so one interrupt ends the fit as a whole
              // and not just the model run that reported progress at that moment.
              if (!watch.check()) stop = true;
              return !stop.load();
            };
            api::FitResult r;
            {
              py::gil_scoped_release release;
              r = api::fit(model, o);
            }
            // An interrupt raises KeyboardInterrupt here, so the caller does not get a dict of a
            // half-finished fit.
            watch.raise_again();
            py::dict d = fit_dict(r);
            // Written only when a file name was given and there is a fitted scan to draw.
            // Otherwise the keys page_files and page_note are absent from the dict, so test for
            // them before reading.
            if (!page.empty() && !r.psi.empty()) {
              api::PageFiles files;
              {
                // Released a second time for the drawing and writing of the files. The dict d
                // already exists but is not touched in this block.
                py::gil_scoped_release release;
                files = api::write_fit_page(r, page);
              }
              d["page_files"] = files.written;
              d["page_note"] = files.note;
            }
            return d;
          },
          py::kw_only(), py::arg("free") = std::vector<std::string>{"psi0", "scale", "background"},
          py::arg("range") = py::none(), py::arg("counting_time") = py::none(), py::arg("measured") = "",
          py::arg("max_iterations") = 100, py::arg("threads") = 0, py::arg("page") = "",
          "Fits scale * calculated(psi - psi0) + background to the measured scan (Poisson likelihood by "
          "reweighting; the counting time per step is counting_time, else the file's, else estimated from the "
          "residuals: 'counting_source' and 'counting_text' say which); eta, radius, diverp and divers rerun "
          "the model. Unknown parameter names and numbers out of range raise korva.ValueError. Returns a dict "
          "with the numbers `korva fit` prints; 'ok' is False and 'message' says why when the fit failed. 'page' holds the PostScript page of the fit (measured and "
          "fitted scans, residuals); page=FILE writes it, with its PDF and PNG beside it ('page_files'), and "
          "raises korva.Error when it cannot be written.");

  m.def(
      "run",
      [](const std::string& path, int threads, const std::string& measured, bool write_files,
         const std::string& report_path, py::object progress, std::optional<double> incident) {
        // The path is read anew at each call; to run one deck several times with other settings, a
        // Model kept in Python saves the reading.
        api::Model model = api::Model::from_deck(path);
        if (incident) model = model.with_incident(*incident);
        // Takes the same route as Model.simulate, so interrupts, callbacks and failed runs behave
        // alike. The size limit of the event search is not an argument here and stays at its
        // default.
        return simulate_released(model, options_of(threads, measured, write_files, report_path, korva::kDefaultMaxSearchTriples), progress);
      },
      py::arg("path"), py::kw_only(), py::arg("threads") = 0, py::arg("measured") = "", py::arg("write_files") = false,
      py::arg("report_path") = "", py::arg("progress") = py::none(), py::arg("incident") = py::none(),
      "Runs a deck file as the command line does, but writes nothing unless asked, and returns the "
      "Simulation. A deck that cannot be opened or read raises DeckError with the program's message; "
      "a run that ends early (a primary reflection out of reach, a measured scan that cannot be read) "
      "raises RunError with the message (the report has it too).");
  // Bound directly, without a wrapper: the range check is in the C++ function, and its exception
  // reaches Python through the translator above.
  m.def("kev_to_angstrom", &api::kev_to_angstrom, py::arg("kev"),
        "Wavelength (Angstrom) of a photon energy (keV); raises ValueError unless the energy is above 0 and finite.");
  m.def("angstrom_to_kev", &api::angstrom_to_kev, py::arg("angstrom"),
        "Photon energy (keV) of a wavelength (Angstrom); raises ValueError unless the wavelength is above 0 and "
        "finite.");
}

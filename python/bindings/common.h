// What the topic files of the Python extension share: the run with the GIL released, the
// interrupt watch, the failed run and the read-only arrays.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/model.h"
#include "api/simulation.h"

namespace korva::python {

namespace py = pybind11;
namespace api = korva::api;

// One function per topic, called in this order by the module.
void add_errors(py::module_& m);
void add_diagnostics(py::module_& m);
void add_simulation(py::module_& m);
void add_model(py::module_& m);
void add_fit(py::module_& m);
void add_energy_map(py::module_& m);
void add_crystal(py::module_& m);
void add_model_changes(py::module_& m);
void add_files(py::module_& m);
void add_azimuth(py::module_& m);
void add_orientation(py::module_& m);
void add_dynamical(py::module_& m);

// The model with the azimuth arguments of a run (reference=, psi_sense=, psi_offset=) that
// are given; unchanged when none is.
api::Model with_azimuth_args(const api::Model& model, std::optional<std::array<double, 3>> reference,
                             std::optional<int> psi_sense, std::optional<double> psi_offset);
// The simulation with frame_source "option" when the run's arguments set its deck-word frame.
api::Simulation with_option_source(api::Simulation s, const std::optional<std::array<double, 3>>& reference,
                                   const std::optional<int>& psi_sense, const std::optional<double>& psi_offset);
// The model's reference, sense and offset as the result dicts hold them.
void add_azimuth_to(py::dict& d, const api::Model& model);
void add_energy_scan(py::module_& m);
void add_glitches(py::module_& m);

// A run that ended early with an error: raised as korva.RunError (message, diagnostics, report,
// exit_code).
struct RunFailed {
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
    if (raised_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return true;
    last_ = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return true;
    raised_.emplace();
    return false;
  }
  void keep(py::error_already_set&& e) { raised_.emplace(std::move(e)); }
  bool raised() const { return raised_.has_value(); }
  // Raises the exception that stopped the run, if one did (with the GIL held).
  void raise_again() {
    if (raised_) throw std::move(*raised_);
  }

private:
  std::optional<py::error_already_set> raised_;
  std::chrono::steady_clock::time_point last_{};
};

// A simulation with the GIL released while it computes (see InterruptWatch); a run that ends
// with an error throws RunFailed.
api::Simulation simulate_released(const api::Model& model, api::SimulateOptions options, py::object progress);

// The polarisation arguments of simulate and energy_map as the interface's texts (str as it
// is, a number, a tuple of numbers; None: the deck's); TypeError for another type.
std::string polarisation_text(py::handle v);
std::string analyser_text(py::handle v);
std::string channel_text(py::handle v);
void set_polarisation(api::SimulateOptions& o, py::handle polarisation, py::handle analyser, py::handle channel);

// A numpy array of the values, marked read-only: it owns its copy, made once by the caller
// that keeps it (a result caches its arrays, so that reading one twice gives the same array).
template <class T>
py::array_t<T> read_only(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  a.attr("flags").attr("writeable") = false;
  return a;
}

// The array kept under `key` in the object's __dict__, made by `make` on the first reading.
template <class Make>
py::object cached(py::handle self, const char* key, Make make) {
  py::dict d = self.attr("__dict__");
  if (d.contains(key)) return d[key];
  py::object a = make();
  d[key] = a;
  return a;
}

}  // namespace korva::python

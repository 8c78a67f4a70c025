// korva.Simulation: one simulated psi scan, its events and scans as read-only numpy arrays.
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"

namespace korva::python {
namespace {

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
  double gain_sigma_sigma, gain_sigma_pi, gain_pi_sigma, gain_pi_pi, channel_sum;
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
  r.gain_sigma_sigma = e.gain_sigma_sigma;
  r.gain_sigma_pi = e.gain_sigma_pi;
  r.gain_pi_sigma = e.gain_pi_sigma;
  r.gain_pi_pi = e.gain_pi_pi;
  r.channel_sum = e.channel_sum;
  return r;
}

py::array events_array(const std::vector<api::Event>& events) {
  py::array_t<EventRow> a(static_cast<py::ssize_t>(events.size()));
  EventRow* rows = a.mutable_data();
  for (std::size_t i = 0; i < events.size(); ++i) rows[i] = row_of(events[i]);
  a.attr("flags").attr("writeable") = false;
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

// The best shift of the measured against the calculated scan in degrees (calculated minus
// measured psi); 0 without a scan grid.
double psi_shift_deg(const api::Simulation& s) {
  return s.steps_per_degree > 0 ? s.primary.shift_steps / s.steps_per_degree : 0.0;
}

std::string repr(const api::Simulation& s) {
  std::string text = "<korva.Simulation " + std::string(status_name(s.status)) + ", " +
                     std::to_string(s.events.size()) + " listed events, " + std::to_string(s.psi.size()) + " steps";
  if (!s.psi.empty()) {
    char range[80];
    std::snprintf(range, sizeof range, ", psi %.6g .. %.6g deg", s.psi.front(), s.psi.back());
    text += range;
  }
  if (s.has_measured) {
    char shift[80];
    std::snprintf(shift, sizeof shift, ", measured (shift %+.4g deg)", psi_shift_deg(s));
    text += shift;
  }
  return text + ">";
}

// A property of one of the simulation's scan arrays: made once as a read-only numpy array and
// kept on the object under `key`.
template <auto Member>
auto scan_array(const char* key) {
  return [key](py::object self) {
    return cached(self, key, [&] { return read_only(self.cast<const api::Simulation&>().*Member); });
  };
}

}  // namespace

api::Simulation simulate_released(const api::Model& model, api::SimulateOptions options, py::object progress) {
  InterruptWatch watch;
  options.progress = [&progress, &watch](const api::Progress& p) {
    if (!watch.check()) return false;
    if (progress.is_none()) return true;
    py::gil_scoped_acquire gil;
    try {
      py::dict d;
      d["pass"] = p.pass;
      d["passes"] = p.passes;
      d["events"] = p.events;
      d["search"] = p.search;
      d["scan"] = p.scan;
      const py::object answer = progress(d);
      if (answer.is_none()) return true;
      if (!PyBool_Check(answer.ptr())) {
        const std::string type = py::str(py::type::of(answer).attr("__name__"));
        PyErr_SetString(PyExc_TypeError, ("the progress callback must return True/False or None, not " + type).c_str());
        throw py::error_already_set();
      }
      return answer.ptr() == Py_True;
    } catch (py::error_already_set& e) {
      watch.keep(std::move(e));
      return false;
    }
  };
  api::Simulation s;
  {
    py::gil_scoped_release release;
    s = api::simulate(model, options);
  }
  watch.raise_again();
  if (s.status == api::Status::FinishedWithError) throw RunFailed{std::move(s)};
  return s;
}

void add_simulation(py::module_& m) {
  PYBIND11_NUMPY_DTYPE(EventRow, pass, wavelength, secondary, coupling, psi, gain, loss, width, gain_integrated,
                       loss_integrated, F_secondary, F_coupling, theta_secondary, theta_coupling, phase_secondary,
                       phase_coupling, polarisation, absorption, beta, direction, extinction_code, in_scan,
                       gain_sigma_sigma, gain_sigma_pi, gain_pi_sigma, gain_pi_pi, channel_sum);
  // The arrays are made once per Simulation and kept in its __dict__ (read-only).
  py::class_<api::Simulation>(m, "Simulation", py::dynamic_attr(), R"(The result of one simulated psi scan.

Made by :func:`korva.run` and :meth:`korva.Model.simulate`; it never changes. Its arrays
(``events``, ``psi``, ``calculated``, ``measured``) are read-only numpy arrays made on the first
reading and the same object at every later one.)")
      .def_property_readonly("status", [](const api::Simulation& s) { return status_name(s.status); },
                             "\"finished\" or \"stopped\" (a run that ends with an error raises korva.RunError)")
      .def_property_readonly(
          "exit_code", [](const api::Simulation& s) { return s.status == api::Status::Finished ? 0 : 1; },
          "what the command line exits with: 0 finished, 1 stopped")
      .def_readonly("diagnostics", &api::Simulation::diagnostics,
                    "what the run found, in order (list of korva.Diagnostic): the stop, and the warnings")
      .def_readonly("message", &api::Simulation::message, "why the run did not finish (the error diagnostics' texts)")
      .def_readonly("warnings", &api::Simulation::warnings,
                    "what the run warns of (the report has it too): a cell without the symmetry of the group, "
                    "f', f'' that do not belong to the beam's wavelength")
      .def_property_readonly(
          "events",
          [](py::object self) {
            return cached(self, "_events", [&] { return events_array(self.cast<const api::Simulation&>().events); });
          },
          "listed events of every pass (read-only numpy structured array): pass, wavelength (A), "
          "secondary and coupling indices, psi (deg), gain and loss (peak, counts/s: the report's "
          "Ikorva and Iaufhe), gain_integrated and loss_integrated (counts/s * deg), width "
          "(FWHM, deg), structure factors, Bragg angles (deg), phases (rad), polarisation, "
          "absorption, beta (deg), direction (1: psi+, 2: psi-), extinction_code, in_scan (psi within "
          "the scan's range: the report's event lines), gain_sigma_sigma, gain_sigma_pi, gain_pi_sigma, "
          "gain_pi_pi (the gain path's polarisation factor per channel, incident -> outgoing) and "
          "channel_sum (the channels' sum the set-up sees; for the deck's own beam the polarisation)")
      .def_property_readonly("psi", scan_array<&api::Simulation::psi>("_psi"),
          "psi of every scan step, degrees (read-only float64 array)")
      .def_property_readonly("calculated", scan_array<&api::Simulation::calculated>("_calculated"),
          "calculated scan, counts per second (the values of the .cal file; read-only float64 array)")
      .def_property_readonly("measured", scan_array<&api::Simulation::measured>("_measured"),
          "measured scan on the same grid, counts per second; NaN where not measured (read-only float64 array)")
      .def_readonly("has_measured", &api::Simulation::has_measured, "a measured scan was read")
      .def_readonly("steps_per_degree", &api::Simulation::steps_per_degree,
                    "steps per degree of the scan grid (0 without a scan)")
      .def_property_readonly("psi_shift_deg", &psi_shift_deg,
                             "the best shift of the measured against the calculated scan, degrees (calculated minus "
                             "measured psi: primary['shift_steps'] / steps_per_degree; 0 without a measured scan)")
      .def_property_readonly(
          "primary",
          [](const api::Simulation& s) { return primary_dict(s.primary); },
          "figures of the primary reflection and the scans (a new dict at every reading)")
      .def_readonly("report", &api::Simulation::report, "the report text")
      .def_readonly("page_text", &api::Simulation::page_text,
                    "the PostScript page as text (when no files were written; empty without a page)")
      .def_readonly("calculated_text", &api::Simulation::calculated_text,
                    "the calculated-scan file's text (when no files were written)")
      .def_readonly("page_file", &api::Simulation::page_file, "the page written (write_files), else empty")
      .def_readonly("calculated_file", &api::Simulation::calculated_file, "the .cal written, else empty")
      .def_readonly("measured_file", &api::Simulation::measured_file, "the measured scan read, else empty")
      .def("__repr__", &repr);
}

}  // namespace korva::python

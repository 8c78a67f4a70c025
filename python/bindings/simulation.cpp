// korva.Simulation: one simulated psi scan, its events and scans as read-only numpy arrays.
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <variant>
#include <string>
#include <vector>

#include "api/events_csv.h"
#include "common.h"

namespace korva::python {
namespace {

// numpy's format and size of a column's member (int32, float64, bool, three int32).
struct FieldShape {
  // A numpy format string with its byte order spelled out. It must describe exactly size bytes,
  // since the size alone places the next field.
  const char* format;
  py::ssize_t size;
};
FieldShape field_shape(const EventMember& member) {
  // One overload for each kind of member pointer. A column of another type does not compile until
  // it gets an overload here, and put_row must then copy it in the same width.
  struct Shape {
    FieldShape operator()(int ListedEvent::*) const { return {"<i4", 4}; }
    FieldShape operator()(double ListedEvent::*) const { return {"<f8", 8}; }
    FieldShape operator()(std::array<int, 3> ListedEvent::*) const { return {"(3,)<i4", 12}; }
    FieldShape operator()(bool ListedEvent::*) const { return {"?", 1}; }
  };
  return std::visit(Shape{}, member);
}

// The structured dtype of the events: one field per column of the table, packed in its order.
py::dtype events_dtype() {
  py::list names, formats, offsets;
  // Running sum of the sizes, without padding: an int, a double and an index triple in that order
  // would land at 0, 4 and 12 and make a row of 24 bytes.
  py::ssize_t offset = 0;
  for (const EventColumn& c : event_columns()) {
    const FieldShape f = field_shape(c.member);
    names.append(c.name);
    formats.append(f.format);
    offsets.append(offset);
    offset += f.size;
  }
  py::dict spec;
  spec["names"] = names;
  spec["formats"] = formats;
  spec["offsets"] = offsets;
  spec["itemsize"] = offset;
  return py::dtype::from_args(spec);
}

// One event's fields written at `row` in the dtype's layout.
void put_row(const api::Event& e, char* row) {
  // Walks the same column list as events_dtype, in the same order, so each value lands at the
  // offset the dtype gives it.
  for (const EventColumn& c : event_columns()) {
    std::visit(
        [&](auto m) {
          // m is a pointer to a member, so this reads the column's value from the event without
          // naming the field.
          const auto& v = e.*m;
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, std::array<int, 3>>) {
            // Copied through int32 so that the bytes match the 12 of the triple's format whatever
            // the width of int.
            const std::int32_t hkl[3] = {v[0], v[1], v[2]};
            std::memcpy(row, hkl, sizeof hkl);
          } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, int>) {
            const std::int32_t i = v;
            std::memcpy(row, &i, sizeof i);
          } else {
            // Doubles and bools are copied as they are. memcpy is needed because the packed layout
            // can put a double at an address that is not a multiple of 8.
            std::memcpy(row, &v, sizeof v);
          }
        },
        c.member);
    row += field_shape(c.member).size;
  }
}

py::array events_array(const std::vector<api::Event>& events) {
  // An empty event list still gives an array with all the fields and length 0, so indexing a
  // column by name works on it.
  py::array a(events_dtype(), std::vector<py::ssize_t>{static_cast<py::ssize_t>(events.size())});
  auto* rows = static_cast<char*>(a.mutable_data());
  // Row i starts at i times the row size in bytes; the pointer is a char pointer for this reason.
  for (std::size_t i = 0; i < events.size(); ++i) put_row(events[i], rows + static_cast<py::ssize_t>(i) * a.itemsize());
  // The flag is cleared only after the rows are filled. The array is shared between readings, so a
  // write from Python would otherwise show up in later ones.
  a.attr("flags").attr("writeable") = false;
  return a;
}

const char* status_name(api::Status s) {
  // There is no default case, so a compiler that checks switches can point out a status added
  // later; the return below catches a value outside the enumeration.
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
  // For example, a shift of 100 steps on a grid of 50 steps per degree is 2 degrees. The test also
  // keeps a simulation without a grid from dividing by zero.
  return s.steps_per_degree > 0 ? s.primary.shift_steps / s.steps_per_degree : 0.0;
}

std::string repr(const api::Simulation& s) {
  std::string text = "<korva.Simulation " + std::string(status_name(s.status)) + ", " +
                     std::to_string(s.events.size()) + " listed events, " + std::to_string(s.psi.size()) + " steps";
  // front() and back() need at least one step, so the range is left out for an empty psi grid.
  if (!s.psi.empty()) {
    char range[80];
    std::snprintf(range, sizeof range, ", psi %.6g .. %.6g deg", s.psi.front(), s.psi.back());
    text += range;
  }
  if (s.has_measured) {
    char shift[80];
    // The plus flag prints the sign of a positive shift too, which makes its direction readable:
    // +0.5 against -0.5.
    std::snprintf(shift, sizeof shift, ", measured (shift %+.4g deg)", psi_shift_deg(s));
    text += shift;
  }
  return text + ">";
}

// A property of one of the simulation's scan arrays: made once as a read-only numpy array and
// kept on the object under `key`.
template <auto Member>
auto scan_array(const char* key) {
  // Takes the Python object rather than the C++ simulation, because the finished array is stored
  // on that object. The key is captured as a bare pointer, so it has to be a string literal or
  // live as long as the property.
  return [key](py::object self) {
    return cached(self, key, [&] { return read_only(self.cast<const api::Simulation&>().*Member); });
  };
}

// The events' docstring: what each field of the table holds (a reST list; '|' escaped).
const std::string& events_doc() {
  // Built on the first call and kept for the life of the process, so the reference and the c_str()
  // taken from it stay valid.
  static const std::string doc = [] {
    std::string d = "listed events of every pass, each pass sorted by psi (read-only numpy structured array); "
                    "its fields:\n";
    for (const EventColumn& c : event_columns()) {
      d += std::string("\n- ``") + c.name + "``";
      // A column without a unit has an empty text, not a null pointer, and gets no brackets.
      if (*c.unit != '\0') d += std::string(" (") + c.unit + ")";
      d += ": ";
      // A bar opens a substitution in reST, so |F| is written as \|F\| to be shown literally.
      for (const char* p = c.description; *p != '\0'; ++p) d += *p == '|' ? std::string("\\|") : std::string(1, *p);
    }
    return d;
  }();
  return doc;
}

const char* const kEventsCsvDoc = R"(The listed events as CSV text.

Returns
-------
str
    A header line of the field names of ``events`` (an index triple as three columns, e.g.
    secondary_h, secondary_k, secondary_l) and one line per event; numbers in the shortest text
    that reads back the same value (a value the engine holds in single precision, such as psi:
    the same float32), in_scan as 1 or 0.)";

const char* const kToCsvDoc = R"(Writes the listed events as a CSV file, whole (see ``events_csv``).

Parameters
----------
path : str
    The file; a temporary file beside it is renamed over it once complete. The measured scan
    the run read is refused.

Returns
-------
None

Raises
------
korva.Error
    The file cannot be written.)";

}  // namespace

// Runs a model with the interpreter lock released and turns the ways it can end into a result or
// an exception. The engine calls back through options.progress; exceptions raised there are parked
// in watch and thrown only after the engine has returned.
api::Simulation simulate_released(const api::Model& model, api::SimulateOptions options, py::object progress) {
  InterruptWatch watch;
  // Captures locals by reference, so it must not be called after this function has returned.
  options.progress = [&progress, &watch](const api::Progress& p) {
    if (!watch.check()) return false;
    if (progress.is_none()) return true;
    // The thread runs without the lock at this point, and even building the dict needs it. It is
    // declared outside the try so that it is still held while the catch block moves the exception.
    py::gil_scoped_acquire gil;
    try {
      py::dict d;
      d["pass"] = p.pass;
      d["passes"] = p.passes;
      d["events"] = p.events;
      d["search"] = p.search;
      d["scan"] = p.scan;
      const py::object answer = progress(d);
      // A callback that merely prints and returns nothing lets the run go on.
      if (answer.is_none()) return true;
      // Only a real bool is taken: 0, an empty string or a numpy bool raises TypeError instead of
      // being read as a wish to stop.
      if (!PyBool_Check(answer.ptr())) {
        const std::string type = py::str(py::type::of(answer).attr("__name__"));
        PyErr_SetString(PyExc_TypeError, ("the progress callback must return True/False or None, not " + type).c_str());
        throw py::error_already_set();
      }
      return answer.ptr() == Py_True;
    } catch (py::error_already_set& e) {
      // The exception is not allowed to unwind through the engine; it is kept, and the false asks
      // the run to stop.
      watch.keep(std::move(e));
      return false;
    }
  };
  api::Simulation s;
  {
    // The inner block takes the lock back at its closing brace, before any Python exception is
    // thrown below. s is declared outside so that the result outlives the block.
    py::gil_scoped_release release;
    s = api::simulate(model, options);
  }
  // Comes before the status test, so an exception from Python wins over whatever status the
  // interrupted run reports.
  watch.raise_again();
  // The whole simulation travels with the exception, so the report of the failed run is not lost.
  if (s.status == api::Status::FinishedWithError) throw RunFailed{std::move(s)};
  return s;
}

void add_simulation(py::module_& m) {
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
          events_doc().c_str())
      .def("events_csv", [](const api::Simulation& s) { return api::events_csv(s); }, kEventsCsvDoc)
      .def(
          "to_csv",
          [](const api::Simulation& s, const std::string& path) {
            // Other Python threads can run during the disk write; path is already a C++ string, so
            // no Python object is touched here.
            py::gil_scoped_release release;
            api::write_events_csv(s, path);
          },
          py::arg("path"), kToCsvDoc)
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

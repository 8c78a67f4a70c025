// The exceptions of the Python module: one hierarchy under korva.Error.
#include <pybind11/stl.h>

#include <string>

#include "common.h"

namespace korva::python {

// Creates the module's exception types and registers the translator that turns C++ exceptions into
// them. The base type comes first because the others take it as their parent, and all of them are
// static because the translator uses them on later calls, long after this function has returned.
void add_errors(py::module_& m) {
  // Every exception of the module is a korva.Error; korva.ValueError is also the builtin
  // ValueError.
  static py::exception<api::Error> error(m, "Error");
  error.doc() = "An error of KORVA-99: the message is the program's own.";
  static py::exception<api::DeckError> deck_error(m, "DeckError", error.ptr());
  deck_error.doc() = "The deck cannot be opened or does not read; the message names the line.";
  static py::exception<api::CifError> cif_error(m, "CifError", error.ptr());
  cif_error.doc() = "The CIF cannot be read or turned into a deck; the message names file, block and item.";
  static py::exception<RunFailed> run_error(m, "RunError", error.ptr());
  run_error.doc() =
      "The run ended early with an error (the primary reflection out of reach, too many steps or events, a "
      "measured scan that cannot be read, ...): the message is the report's, with the deck line; the "
      "attributes diagnostics, report and exit_code hold what the run found (korva.Diagnostic), the report "
      "text and what the command line exits with (1).";
  // Built by hand with two bases, so both "except korva.Error" and "except ValueError" catch it.
  // The handle keeps the reference returned by Python and never releases it, so the type outlives
  // every use in the translator.
  static const py::handle value_error = [&m] {
    const py::tuple bases = py::make_tuple(error, py::handle(PyExc_ValueError));
    PyObject* type = PyErr_NewExceptionWithDoc("korva.ValueError", "An impossible value was given (a ValueError).",
                                               bases.ptr(), nullptr);
    if (type == nullptr) throw py::error_already_set();
    m.add_object("ValueError", py::handle(type));
    return py::handle(type);
  }();
  // An exception that matches none of the clauses leaves the lambda again, and pybind11 then tries
  // its other translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const RunFailed& f) {
      const api::Simulation& s = f.simulation;
      // An instance is made here, unlike in the other clauses, because the report and diagnostics
      // have to be attached as attributes before it is raised.
      const py::object type = py::reinterpret_borrow<py::object>(run_error.ptr());
      // An empty message gets a general text for str(e), while the message attribute set next
      // keeps the empty string.
      py::object e = type(s.message.empty() ? std::string("the run ended with an error") : s.message);
      e.attr("message") = s.message;
      e.attr("report") = s.report;
      e.attr("diagnostics") = py::cast(s.diagnostics);
      e.attr("exit_code") = 1;  // what the command line exits with for a run that ended early
      PyErr_SetObject(run_error.ptr(), e.ptr());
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
}

}  // namespace korva::python

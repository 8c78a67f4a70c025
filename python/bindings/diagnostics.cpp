// What a run found, as Python objects: korva.Diagnostic (code, item, line, text, warning).
#include "common.h"

namespace korva::python {

namespace {

// Shows a run's diagnostics in Python as read-only objects with a one-line repr. The class gets no
// constructor, so Python code receives diagnostics but cannot make them.
std::string repr(const api::Diagnostic& d) {
  std::string text = "<korva.Diagnostic " + d.code;
  if (d.item > 0) text += " item " + std::to_string(d.item);
  if (d.line > 0) text += " line " + std::to_string(d.line);
  // Only the first line of the message is kept, so that the repr stays on one line. Without a line
  // break find gives npos, and substr then takes the whole text.
  const std::string first = d.text.substr(0, d.text.find('\n'));
  return text + ": " + first + ">";
}

}  // namespace

void add_diagnostics(py::module_& m) {
  py::class_<api::Diagnostic>(m, "Diagnostic", R"(One thing a run found: the error that ended it, or a warning.

Found in :attr:`korva.Simulation.diagnostics` and :attr:`korva.RunError.diagnostics`, in the
order the run met them. ``code`` says what it is about (``"deck-read"``,
``"primary-unreachable"``, ``"stopped"``, ``"cell-symmetry"``, ...), ``item`` and ``line``
where in the deck (0: none), ``text`` the message as the report has it (its last line says
where and what was expected), ``warning`` whether the run went on.)")
      .def_readonly("code", &api::Diagnostic::code, "what it is about (\"deck-read\", \"cell-symmetry\", ...)")
      .def_readonly("item", &api::Diagnostic::item, "the deck item it is about (0: none)")
      .def_readonly("line", &api::Diagnostic::line, "the deck line (0: none)")
      .def_readonly("text", &api::Diagnostic::text, "the message; its last line says where and what was expected")
      .def_readonly("warning", &api::Diagnostic::warning, "a warning: the run went on")
      .def("__repr__", &repr);
}

}  // namespace korva::python

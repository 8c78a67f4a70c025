// The Python forms of the polarisation arguments (polarisation=, analyser=, channel=) as the
// texts the interface reads (run/polarisation_option.h): one reading for every front end.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common.h"

namespace korva::python {

namespace {

// Turns the Python values of three arguments into texts and stores them in the simulate options.
// None gives an empty text and a str passes through unchanged; polarisation and analyser also take
// a number or a tuple or list of fixed length, and whatever is left raises TypeError. A bool is
// turned away here first, because Python's bool is a subclass of int and True would otherwise pass
// as 1.
bool is_number(py::handle v) { return !PyBool_Check(v.ptr()) && (py::isinstance<py::int_>(v) || py::isinstance<py::float_>(v)); }

std::string number_text(py::handle v) {
  char text[40];
  // Seventeen significant digits bring a double back unchanged: 0.1 becomes 0.10000000000000001,
  // while 45 stays 45.
  std::snprintf(text, sizeof text, "%.17g", v.cast<double>());
  return text;
}

// A tuple or list of numbers joined by commas; TypeError naming the argument otherwise.
std::string numbers_text(py::handle v, std::size_t count, const char* argument, const char* expected) {
  const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
  std::string text;
  if (s.size() == count) {
    for (py::handle item : s) {
      if (!is_number(item)) break;
      if (!text.empty()) text += ',';
      text += number_text(item);
    }
    // The commas tell whether the loop reached the end: (1, 0, 0) gives 1,0,0 with two commas, so
    // three numbers, while (1, 'x', 0) stops after 1 with no comma and falls through to the
    // TypeError.
    if (std::count(text.begin(), text.end(), ',') + 1 == static_cast<long>(count)) return text;
  }
  throw py::type_error(std::string(argument) + ": expected " + expected);
}

bool is_sequence(py::handle v) { return py::isinstance<py::tuple>(v) || py::isinstance<py::list>(v); }

}  // namespace

void set_polarisation(api::SimulateOptions& o, py::handle polarisation, py::handle analyser, py::handle channel) {
  o.polarisation = polarisation_text(polarisation);
  o.analyser = analyser_text(analyser);
  o.channel = channel_text(channel);
}

std::string polarisation_text(py::handle v) {
  if (v.is_none()) return "";
  if (py::isinstance<py::str>(v)) return v.cast<std::string>();
  if (is_number(v)) return number_text(v);
  const char* expected = "'sigma', 'pi', 'unpolarised', 'circular', a linear angle in degrees or (P1, P2, P3)";
  if (is_sequence(v)) return numbers_text(v, 3, "polarisation", expected);
  throw py::type_error(std::string("polarisation: expected ") + expected);
}

std::string analyser_text(py::handle v) {
  if (v.is_none()) return "";
  if (py::isinstance<py::str>(v)) return v.cast<std::string>();
  if (is_number(v)) return number_text(v);
  const char* expected = "'sigma', 'pi', 'ETA,d=SPACING', eta in degrees or (eta, bragg_angle) in degrees";
  if (is_sequence(v)) return numbers_text(v, 2, "analyser", expected);
  throw py::type_error(std::string("analyser: expected ") + expected);
}

std::string channel_text(py::handle v) {
  if (v.is_none()) return "";
  if (py::isinstance<py::str>(v)) return v.cast<std::string>();
  throw py::type_error("channel: expected 'sigma-sigma', 'sigma-pi', 'pi-sigma' or 'pi-pi'");
}

}  // namespace korva::python

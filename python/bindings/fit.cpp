// Model.fit: the fit of the calculated to the measured scan, its numbers as a dict.
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/fit.h"
#include "api/fit_page.h"
#include "api/fit_parameters.h"
#include "common.h"

namespace korva::python {
namespace {

// A fit's numbers as a dict (the same as `korva fit` prints): status, message, points,
// iterations, chi2, reduced_chi2, free, parameters {name: {value, uncertainty, ...}},
// correlation (free x free), psi, measured, fitted, residuals, sigma, the fitted deck's text and
// the page's PostScript text.
py::dict fit_dict(const api::FitResult& r) {
  // Everything is copied out of r, so the dict stays valid once the result is gone. A fit that
  // failed is converted the same way, with ok and message telling the caller; nothing is thrown
  // for it here.
  py::dict d;
  d["ok"] = r.ok();
  d["status"] = api::fit_status_name(r.status);
  d["message"] = r.message;
  d["points"] = r.points;
  d["iterations"] = r.iterations;
  d["chi2"] = r.chi2;
  d["reduced_chi2"] = r.reduced_chi2;
  d["counting_time"] = r.counting_time;
  // Any source other than Given and File is reported as estimated, so a new kind of source needs
  // its own case here.
  d["counting_source"] = r.counting_source == api::CountingTime::Given ? "given"
                         : r.counting_source == api::CountingTime::File ? "file" : "estimated";
  d["counting_text"] = r.counting_text;
  d["note"] = r.note;
  d["free"] = r.free;
  py::dict params;
  // Held parameters are listed along with the free ones; q["free"] tells them apart. The name is
  // the key, so names must be unique or a later entry would replace an earlier one.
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
  // The matrix has one row and one column per free parameter, so its size follows r.free and not
  // the longer list of parameters.
  const auto n = static_cast<py::ssize_t>(r.free.size());
  py::array_t<double> c({n, n});
  // The flat values fill the array row by row. With 3 free parameters there are 9 values, and
  // element (1, 2) is the one at index 1 * 3 + 2 = 5.
  std::copy(r.correlation.begin(), r.correlation.end(), c.mutable_data());
  d["correlation"] = c;
  // These five go out as Python lists of floats, the conversion pybind11/stl.h makes of a
  // std::vector; correlation is the only numpy array in this dict.
  d["psi"] = std::vector<double>(r.psi);
  d["measured"] = std::vector<double>(r.measured);
  d["fitted"] = std::vector<double>(r.fitted);
  d["residuals"] = std::vector<double>(r.residuals);
  d["sigma"] = std::vector<double>(r.sigma);
  // The deck text is written only when the result carries a model; otherwise the key is present
  // with None.
  d["fitted_deck"] = r.model ? py::object(py::str(api::fitted_deck_text(r))) : py::object(py::none());
  // The page of the fit as `korva fit` writes it (None without a fitted scan).
  d["page"] = r.psi.empty() ? py::object(py::none()) : py::object(py::str(api::fit_page_text(r)));
  return d;
}

// A template, not the final docstring: fit_doc inserts the parameter table before the Parameters
// heading, so that heading and its underline must keep their exact spelling.
const char* const kFitDoc = R"(Fits scale * calculated(psi - psi0) + background to the measured scan.

The Poisson likelihood, reached by reweighting; the counting time per step is counting_time,
else the file's, else estimated from the residuals ('counting_source' and 'counting_text' say
which). The parameters of the deck's beam item rerun the model at each trial.

Parameters
----------
free : list of str, default ["psi0", "scale", "background"]
    The free parameters, any of the table below.
range : tuple of float, optional
    (from, to): the psi range fitted, degrees (the whole scan when not given).
counting_time : float, optional
    Seconds per step of the weights.
measured : str, default ""
    "FILE[#SELECTOR]" fitted in place of the deck's measured scan.
max_iterations : int, default 100
    Iterations of each round of the minimiser.
threads : int, default 0
    Threads of each run of the model; 0 for every core.
page : str, default ""
    Write the page of the fit there, with its PDF and PNG beside it ('page_files').
start : dict of str to float, optional
    Starting values by parameter name, as `korva fit --start NAME=VALUE` (default: psi0 from
    the run's best shift, scale and background from a straight-line fit, the beam from the deck).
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
FitResult
    The numbers `korva fit` prints (also read as a mapping, r["chi2"]): ok, status, message,
    points, iterations, chi2, reduced_chi2, counting_time, counting_source, counting_text,
    note, free, parameters ({name: {value, start, unit, free, determined, uncertainty,
    at_bound}}), correlation, psi, measured, fitted, residuals, sigma, fitted_deck and page
    (the PostScript text); ok is False and message says why when the fit failed.

Raises
------
korva.ValueError
    An unknown parameter name or a number out of range.
korva.Error
    The page cannot be written.)";

// The docstring with the table of parameters in it.
const std::string& fit_doc() {
  // Built on the first call and kept until the program ends, so the pointer add_fit takes with
  // c_str() stays valid. Generating the table from api::kFitParameterTable keeps the documented
  // names and limits in step with that table.
  static const std::string doc = [] {
    std::string d = kFitDoc;
    std::string table;
    for (const api::FitParameterInfo& p : api::kFitParameterTable) {
      char line[240];
      // Starts empty and stays so for a parameter without a deck item, which makes the %s it fills
      // below print nothing.
      char item[32] = "";
      if (p.deck_item > 0) std::snprintf(item, sizeof item, " (deck item %d)", p.deck_item);
      // The three %s after the name print the unit in brackets, or nothing when the unit is empty.
      // A parameter named a with unit deg, text shift, deck item 4 and limits -5 and 5 gives the
      // name in backquotes, then " (deg): shift (deck item 4); -5 to 5". A longer line would be
      // cut at 239 characters.
      std::snprintf(line, sizeof line, "- ``%s``%s%s%s: %s%s; %g to %g\n", p.name, *p.unit ? " (" : "", p.unit,
                    *p.unit ? ")" : "", p.text, item, p.start_min, p.start_max);
      table += line;
    }
    // Inserts in front of the first match. If the heading were not found, find would return npos
    // and insert would throw std::out_of_range while the module is being loaded.
    d.insert(d.find("Parameters\n----------\n"),
             "The fit's parameters (name, unit, what it is, starting values accepted):\n\n" + table + "\n");
    return d;
  }();
  return doc;
}

}  // namespace

void add_fit(py::module_& m) {
  // Needs Model to be bound already, because fit is added to the existing class.
  auto model = py::reinterpret_borrow<py::class_<api::Model>>(m.attr("Model"));
  model.def(
          "fit",
          [](const api::Model& given, std::vector<std::string> free, std::optional<std::pair<double, double>> range,
             std::optional<double> counting_time, const std::string& measured, int max_iterations, int threads,
             const std::string& page, const std::optional<std::map<std::string, double>>& start,
             std::optional<std::array<double, 3>> reference, std::optional<int> psi_sense,
             std::optional<double> psi_offset) {
            // The fit and the azimuth entries of the dict use this model, with the overrides of
            // this call, not the one the method was called on.
            const api::Model model = with_azimuth_args(given, reference, psi_sense, psi_offset);
            api::FitOptions o;
            // The vector is this call's own copy, converted from the Python list, so moving from
            // it cannot empty the caller's list or the default one.
            o.free = std::move(free);
            if (start) o.start = *start;
            if (range) o.range = std::array<double, 2>{range->first, range->second};
            o.counting_time = counting_time;
            o.measured = measured;
            o.max_iterations = max_iterations;
            o.threads = threads;
            // Options that cannot be used raise before anything runs; what the data say is in the dict.
            if (std::string option, m = api::fit_options_problem(o, &option); !m.empty())
              throw api::ValueError(option + ": " + m);
            // Declared, like stop, before the fit and outside its block: the options hold a
            // pointer to stop and a callback that refers to both, so the two must live until
            // api::fit has returned.
            InterruptWatch watch;
            std::atomic<bool> stop{false};
            // The fit gets the address of the flag and can look at it between progress reports. It
            // is atomic, so one thread may set it while another reads it.
            o.stop = &stop;
            o.progress = [&watch, &stop](const api::Progress&) {
              // Once check() has returned false the flag stays set, since nothing clears it, and
              // every later report also answers false.
              if (!watch.check()) stop = true;
              return !stop.load();
            };
            api::FitResult r;
            {
              // A fit runs the model many times, so the GIL is given up for its whole length. The
              // progress callback is therefore called without it.
              py::gil_scoped_release release;
              r = api::fit(model, o);
            }
            // Needs the GIL, so it stands after the block. It also stands before fit_dict, so an
            // interrupt that it raises ends the call without a dict being built or a page written.
            watch.raise_again();
            py::dict d = fit_dict(r);
            add_azimuth_to(d, model);
            // A page needs both a path and a fitted scan. Otherwise page_files and page_note are
            // missing from the dict, not None, so a caller has to test for the keys.
            if (!page.empty() && !r.psi.empty()) {
              api::PageFiles files;
              {
                // Writing files can be slow and uses only r and page, so the GIL is released a
                // second time; the entries below need it again.
                py::gil_scoped_release release;
                files = api::write_fit_page(r, page);
              }
              d["page_files"] = files.written;
              d["page_note"] = files.note;
            }
            return d;
          },
          py::kw_only(), py::arg("free") = api::default_free_parameters(),
          py::arg("range") = py::none(), py::arg("counting_time") = py::none(), py::arg("measured") = "",
          py::arg("max_iterations") = 100, py::arg("threads") = 0, py::arg("page") = "",
          py::arg("start") = py::none(), py::arg("reference") = py::none(), py::arg("psi_sense") = py::none(),
          py::arg("psi_offset") = py::none(), fit_doc().c_str());
}

}  // namespace korva::python

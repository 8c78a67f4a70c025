// korva.glitches: the glitches of a double-crystal monochromator as a dict of numpy arrays.
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/glitches.h"
#include "common.h"

namespace korva::python {
namespace {

// Copies one value per glitch into a new one-dimensional array: get picks the value and T sets the
// numpy type. Columns built from the same list therefore have the same length and order, so index
// i means the same glitch in all of them. An empty list gives an array of length 0.
template <class T, class Get>
py::array_t<T> column(const std::vector<korva::Glitch>& v, Get get) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a.mutable_data()[i] = static_cast<T>(get(v[i]));
  return a;
}

// Copies the vector, so the array handed to Python owns its numbers and does not depend on the
// GlitchResult, which is gone once the binding returns.
template <class T>
py::array_t<T> numpy_of(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Builds Python objects throughout, so the caller must hold the GIL; the binding below calls it
// only after its release block has ended.
py::dict glitch_dict(const api::GlitchResult& r) {
  const auto& g = r.glitches;
  py::dict d;
  d["crystal_kind"] = r.crystal;
  d["lattice"] = r.lattice;
  d["energy_kev"] = column<double>(g, [](const Glitch& x) { return x.kev; });
  d["crystal"] = column<std::int32_t>(g, [](const Glitch& x) { return x.crystal; });
  // The array is n x 3 in row order and is filled through its flat data, row i starting at 3 * i:
  // the middle index (j = 1) of the third glitch (i = 2) lands at position 7.
  py::array_t<std::int32_t> hkl({static_cast<py::ssize_t>(g.size()), py::ssize_t(3)});
  for (std::size_t i = 0; i < g.size(); ++i)
    for (int j = 0; j < 3; ++j) hkl.mutable_data()[3 * i + j] = g[i].g[j];
  d["hkl"] = hkl;
  d["width_ev"] = column<double>(g, [](const Glitch& x) { return x.width_ev; });
  d["depth"] = column<double>(g, [](const Glitch& x) { return x.depth; });
  d["secondary_width_ev"] = column<double>(g, [](const Glitch& x) { return x.secondary_width_ev; });
  d["share"] = column<double>(g, [](const Glitch& x) { return x.share; });
  d["chi"] = column<double>(g, [](const Glitch& x) { return x.chi; });
  d["spectrum_kev"] = numpy_of(r.kev);
  d["relative_i0"] = numpy_of(r.flux);
  // The key scan is set in both branches, so a caller can test it for None instead of asking
  // whether it is there.
  if (r.scan) {
    py::dict s;
    s["azimuth"] = numpy_of(r.scan->phi);
    s["lines"] = numpy_of(r.scan->lines);
    s["deepest"] = numpy_of(r.scan->deepest);
    s["lost_ev"] = numpy_of(r.scan->lost_ev);
    d["scan"] = s;
  } else {
    d["scan"] = py::none();
  }
  return d;
}

const char* const kGlitchesDoc = R"(The glitches of a double-crystal monochromator, as `korva glitches` lists them.

Parameters
----------
crystal : str or Crystal, default "Si"
    "Si", "Ge", "C" (diamond), the path of a CIF, or a korva.Crystal: any cell, with its metric
    and the structure factors of its reflections (the reference is then H K L of a
    reciprocal-lattice vector; lattice is not taken).
hkl : tuple of int, default (1, 1, 1)
    The monochromator reflection.
reference : tuple of int, default (1, 0, -1)
    The direction of azimuth 0 (its part in the crystal's surface).
azimuth : float or sequence of float, default 0
    The beam azimuth of each crystal (one or two), degrees, right-handed about the outward normal.
energy : tuple of float
    (from, to, step) in keV; the relative I0 is given at these energies.
channel_cut : bool, default False
    Both reflections in one lattice (one azimuth).
lattice : float, optional
    The cubic lattice constant, Angstrom (default: the crystal's).
scale : float, default 0
    The energies as measured are E / (1 + scale).
divergence : float, default 0
    The beam's full angular spread in the scattering plane, microradians.
scan_azimuth : tuple of float, optional
    (from, to, step) in degrees: the glitch lines against the azimuth of crystal 1.
threads : int, default 0

Returns
-------
Glitches
    per glitch energy_kev, crystal (1 or 2), hkl (n x 3), width_ev, depth, secondary_width_ev,
    share, chi; spectrum_kev and relative_i0; scan (azimuth, lines, deepest, lost_ev) or None.

Raises
------
korva.ValueError
    A value out of range (the message names it).)";

}  // namespace

// Every argument is keyword-only, and energy is the only one without a default, so a call must
// name it. The lambda gathers the arguments in GlitchOptions, has them checked, computes without
// the GIL and then converts the result.
void add_glitches(py::module_& m) {
  m.def(
      "_glitches",
      [](py::object crystal, std::array<int, 3> hkl, std::array<int, 3> reference, std::vector<double> azimuth,
         std::tuple<double, double, double> energy, bool channel_cut, std::optional<double> lattice, double scale,
         double divergence, std::optional<std::array<double, 3>> scan_azimuth, int threads) {
        api::GlitchOptions o;
        // The type test has to come first, because the other branch takes str() of whatever it is
        // given and would turn a Crystal object into its printed text. That same str() lets a path
        // object serve as well as a string.
        if (py::isinstance<api::Crystal>(crystal)) {
          o.structure = crystal.cast<api::Crystal>();
          // A structure without a title gets the plain label "crystal", so the name is not left
          // empty.
          o.crystal = o.structure->title().empty() ? "crystal" : o.structure->title();
        } else {
          api::choose_glitch_crystal(o, py::cast<std::string>(py::str(crystal)));
        }
        o.hkl = hkl;
        o.reference = reference;
        o.azimuth = azimuth;
        // The tuple is positional: (5, 20, 0.001) gives kev_from 5, kev_to 20 and kev_step 0.001.
        o.kev_from = std::get<0>(energy);
        o.kev_to = std::get<1>(energy);
        o.kev_step = std::get<2>(energy);
        o.channel_cut = channel_cut;
        o.lattice = lattice;
        o.scale = scale;
        o.divergence_urad = divergence;
        o.scan_azimuth = scan_azimuth;
        o.threads = threads;
        // An empty string means that the options are in order; otherwise the text becomes the
        // message of the exception. The check stands before the computation, so bad values cost no
        // run.
        if (const std::string problem = api::glitch_options_problem(o); !problem.empty()) throw api::ValueError(problem);
        api::GlitchResult r;
        {
          // No Python object may be touched while this guard lives; by now the arguments are C++
          // values in o. The braces end the release before the throw and the conversion below,
          // which need the GIL again.
          py::gil_scoped_release release;
          r = api::glitches(o);
        }
        // A failed computation is reported through ok and error in the result, and is turned into
        // an exception here so that no partly filled dict is returned.
        if (!r.ok) throw api::Error(r.error);
        return glitch_dict(r);
      },
      py::kw_only(), py::arg("crystal") = "Si", py::arg("hkl") = std::array<int, 3>{1, 1, 1},
      py::arg("reference") = std::array<int, 3>{1, 0, -1}, py::arg("azimuth") = std::vector<double>{0.0},
      py::arg("energy"), py::arg("channel_cut") = false, py::arg("lattice") = py::none(), py::arg("scale") = 0.0,
      py::arg("divergence") = 0.0, py::arg("scan_azimuth") = py::none(), py::arg("threads") = 0, kGlitchesDoc);
}

}  // namespace korva::python

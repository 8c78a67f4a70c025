// korva.Crystal: a crystal made from values or a CIF, its structure factors and models of it.
#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include "api/crystal.h"
#include "api/structure_factor.h"
#include "common.h"

namespace korva::python {

namespace {

// Turns Python values into the crystal interface's types and its results back into Python objects.
// Atom sites pass one by one through site_of into Crystal.from_values; a structure factor request
// is built by request_of, computed by the api and unpacked by value_dict when details are asked
// for. The same request and unpacking serve both the Crystal method and the module function that
// takes a Model, so a change to either helper shows in both.
api::AtomSite site_of(py::handle item) {
  if (py::isinstance<py::dict>(item)) {
    py::dict d = py::reinterpret_borrow<py::dict>(item);
    api::AtomSite s;
    // element and xyz are required: a missing key raises Python's KeyError here. The keys tested
    // with contains below are optional and leave the defaults of AtomSite in place.
    s.element = d["element"].cast<std::string>();
    s.xyz = d["xyz"].cast<std::array<double, 3>>();
    if (d.contains("occupancy")) s.occupancy = d["occupancy"].cast<double>();
    if (d.contains("u_iso")) s.u_iso = d["u_iso"].cast<double>();
    if (d.contains("label")) s.label = d["label"].cast<std::string>();
    return s;
  }
  py::sequence t = py::reinterpret_borrow<py::sequence>(item);
  // Two entries are the least (element and position), four the most. A label has no place in this
  // form and needs the dict.
  if (t.size() < 2 || t.size() > 4)
    throw api::ValueError("an atom site is (element, (x, y, z)[, occupancy[, u_iso]]) or a dict with those keys");
  api::AtomSite s;
  s.element = t[0].cast<std::string>();
  s.xyz = t[1].cast<std::array<double, 3>>();
  // The position in the tuple gives the meaning, so u_iso can be given only after an occupancy:
  // ("Si", (0, 0, 0), 1.0) has size 3 and sets the occupancy, and a fourth entry is needed to set
  // u_iso.
  if (t.size() > 2) s.occupancy = t[2].cast<double>();
  if (t.size() > 3) s.u_iso = t[3].cast<double>();
  return s;
}

// Chooses where f' and f'' come from, by the type of dispersion: None, a word, or a mapping with
// values per element.
api::StructureFactorRequest request_of(std::array<int, 3> hkl, std::optional<double> energy_kev, py::object dispersion) {
  api::StructureFactorRequest r;
  r.hkl = hkl;
  r.energy_kev = energy_kev;
  if (dispersion.is_none()) {
    // Without the argument the energy decides: 8.0 keV asks for xraylib, no energy asks for no
    // dispersion at all.
    r.source = energy_kev ? api::DispersionSource::Xraylib : api::DispersionSource::None;
  } else if (py::isinstance<py::str>(dispersion)) {
    const std::string word = dispersion.cast<std::string>();
    // The words are compared exactly, so "Xraylib" with a capital ends in the ValueError below,
    // which lists what is accepted.
    if (word == "xraylib") r.source = api::DispersionSource::Xraylib;
    else if (word == "none") r.source = api::DispersionSource::None;
    else if (word == "deck") r.source = api::DispersionSource::Deck;
    else throw api::ValueError("dispersion '" + word + "' is none of xraylib, deck, none or a dict of f', f''");
  } else {
    // With a dict the source still matters: it serves the elements the dict leaves out. {"Si":
    // (0.25, 0.33)} with an energy keeps xraylib for the other elements; without one they get
    // none.
    r.source = energy_kev ? api::DispersionSource::Xraylib : api::DispersionSource::None;
    // Whatever is neither None nor a str arrives here, so a value that is not a mapping of element
    // to two numbers fails in this cast.
    r.given = dispersion.cast<std::map<std::string, std::array<double, 2>>>();
  }
  return r;
}

py::dict value_dict(const api::StructureFactorValue& v) {
  py::dict d;
  d["F"] = v.F;
  d["d_spacing"] = v.d_spacing;
  d["stol"] = v.stol;
  py::dict f;
  // elements, f_prime and f_double_prime are parallel: index j is the same element in all three.
  for (std::size_t j = 0; j < v.elements.size(); ++j)
    f[py::str(v.elements[j])] = py::make_tuple(v.f_prime[j], v.f_double_prime[j]);
  d["dispersion"] = f;
  return d;
}

const char* const kStructureFactorDoc = R"(The structure factor F of one reflection, complex.

Parameters
----------
hkl : tuple of int
    The reflection (h, k, l).
energy_kev : float, optional
    The photon energy, keV: f', f'' come from xraylib there. Without it f' = f'' = 0.
dispersion : str or dict, optional
    "xraylib" (at energy_kev), "none" (0), or a dict {element: (f', f'')} in electrons for the
    elements given (the others from xraylib at energy_kev, or 0 without it).
details : bool, default False
    Return a dict with F, d_spacing (Angstrom), stol (sin(theta)/lambda, 1/Angstrom) and the
    f', f'' used per element, in place of F alone.

Returns
-------
complex or dict
    F in electrons (f = f0 + f' + i f''; Debye-Waller factors and occupancies included).

Raises
------
korva.ValueError
    An index, energy or element that cannot be used.)";

}  // namespace

void add_crystal(py::module_& m) {
  py::class_<api::Crystal>(m, "Crystal", R"(A crystal: its cell, space group and atom sites.

Made from values, ``korva.Crystal(cell=(a, b, c, alpha, beta, gamma), space_group="F d -3 m",
atoms=[("Si", (0, 0, 0), 1.0, 0.0046)])`` (each site: element or type symbol, fractional
x y z, optionally the occupancy and the isotropic U in Angstrom^2; or a dict with the keys
element, xyz, occupancy, u_iso, label), or read with :meth:`from_cif`. A model of it for one
primary reflection is :meth:`korva.Model.from_crystal`.)")
      .def(py::init([](std::array<double, 6> cell, const std::string& space_group, py::sequence atoms,
                       const std::string& title) {
             // Each site is converted before the crystal is made, so a malformed one raises
             // without a half-built crystal. The keyword-only arguments keep cell, space group and
             // atoms from being swapped by position.
             std::vector<api::AtomSite> sites;
             for (py::handle a : atoms) sites.push_back(site_of(a));
             return api::Crystal::from_values(cell, space_group, sites, title);
           }),
           py::kw_only(), py::arg("cell"), py::arg("space_group"), py::arg("atoms"), py::arg("title") = "")
      .def_static("from_cif", &api::Crystal::from_cif, py::arg("path"), py::arg("block") = "",
                  R"(Reads the crystal of a CIF.

Parameters
----------
path : str
    The CIF file.
block : str, default ""
    The data block (default: the first with atom sites).

Returns
-------
Crystal
    The crystal read.

Raises
------
korva.CifError
    The CIF cannot be read (the message names the file, block and item).)")
      .def_property_readonly("cell", &api::Crystal::cell, "a, b, c (Angstrom), alpha, beta, gamma (degrees)")
      .def_property_readonly("space_group", &api::Crystal::space_group, "the space group's symbol")
      .def_property_readonly("title", &api::Crystal::title, "the crystal's name")
      .def_property_readonly(
          "atoms",
          [](const api::Crystal& c) {
            // A new list is built at each reading, so editing it leaves the crystal as it was. The
            // dicts carry the keys site_of reads, so the list can be passed back as atoms= to make
            // a changed crystal.
            py::list out;
            for (const api::AtomSite& s : c.sites())
              out.append(py::dict(py::arg("element") = s.element, py::arg("xyz") = s.xyz,
                                  py::arg("occupancy") = s.occupancy, py::arg("u_iso") = s.u_iso,
                                  py::arg("label") = s.label));
            return out;
          },
          "the atom sites, each a dict (element, xyz, occupancy, u_iso in Angstrom^2, label)")
      .def(
          "structure_factor",
          [](const api::Crystal& c, std::array<int, 3> hkl, std::optional<double> energy_kev, py::object dispersion,
             bool details) -> py::object {
            // request_of runs first, so a wrong dispersion word raises before anything is
            // computed.
            const api::StructureFactorValue v = api::structure_factor(c, request_of(hkl, energy_kev, dispersion));
            // The two results have different Python types, which is why the lambda names
            // py::object as its return type.
            return details ? py::object(value_dict(v)) : py::cast(v.F);
          },
          py::arg("hkl"), py::kw_only(), py::arg("energy_kev") = py::none(), py::arg("dispersion") = py::none(),
          py::arg("details") = false, kStructureFactorDoc)
      .def(py::pickle([](const api::Crystal& c) { return py::make_tuple(c.serialized()); },
                      [](const py::tuple& t) {
                        // The state must have the shape the first lambda writes, a tuple of one
                        // text; the size is checked before t[0] is read.
                        if (t.size() != 1) throw api::ValueError("a pickled korva.Crystal holds one text");
                        return api::Crystal::deserialized(t[0].cast<std::string>());
                      }))
      .def("__repr__", [](const api::Crystal& c) {
        const auto cell = c.cell();
        // snprintf writes at most 159 characters and the closing zero, so a very long title
        // shortens the text instead of running past the buffer.
        char text[160];
        std::snprintf(text, sizeof text, "<korva.Crystal %s, %s, a=%.5g b=%.5g c=%.5g, %zu sites>", c.title().c_str(),
                      c.space_group().c_str(), cell[0], cell[1], cell[2], c.sites().size());
        return std::string(text);
      });

  // No argument has a default here, so the Python caller has to pass every one, threshold as None
  // when there is none. The lambda gathers them into a CifOptions and hands the folder on
  // separately.
  m.def(
      "_model_from_crystal",
      [](const api::Crystal& crystal, std::array<int, 3> hkl, const std::string& radiation,
         std::pair<double, double> psi, double steps_per_degree, std::optional<double> threshold,
         const std::string& folder, const std::string& dispersion, double relative_threshold) {
        api::CifOptions o;
        o.hkl = hkl;
        o.radiation = radiation;
        o.psi_from = psi.first;
        o.psi_to = psi.second;
        o.steps_per_degree = steps_per_degree;
        // The optional is passed on as it is, so the api can tell a threshold not given from one
        // of 0; relative_threshold is a plain number and always has a value.
        o.threshold = threshold;
        o.relative_threshold = relative_threshold;
        o.dispersion = dispersion;
        return api::model_from_crystal(crystal, o, folder);
      },
      py::arg("crystal"), py::arg("hkl"), py::arg("radiation"), py::arg("psi"), py::arg("steps_per_degree"),
      py::arg("threshold"), py::arg("folder"), py::arg("dispersion"), py::arg("relative_threshold"));
  // The counterpart of Crystal.structure_factor for a Model, with the same argument rules through
  // request_of. Here too the energy and dispersion have no defaults, so the caller passes None for
  // them.
  m.def(
      "_model_structure_factor",
      [](const api::Model& model, std::array<int, 3> hkl, std::optional<double> energy_kev, py::object dispersion,
         bool details) -> py::object {
        const api::StructureFactorValue v = api::structure_factor(model, request_of(hkl, energy_kev, dispersion));
        return details ? py::object(value_dict(v)) : py::cast(v.F);
      },
      py::arg("model"), py::arg("hkl"), py::arg("energy_kev"), py::arg("dispersion"), py::arg("details"));
}

}  // namespace korva::python

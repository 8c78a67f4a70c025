// What the converter takes from a CIF data block: cell, symmetry operators and atom sites.
#pragma once
#include <array>
#include <string>
#include <vector>

#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

namespace korva::cif {

// Displacement parameters of a site as the CIF gives them, converted to U (Angstrom^2).
enum class Displacement { None, Isotropic, Anisotropic, Beta };

struct CifSite {
  std::string label;
  std::string type_symbol;        // _atom_site_type_symbol, or the label when it is absent
  int z = 0;                      // atomic number of the element (deuterium: 1)
  std::string element;            // element symbol, "Fe"
  int charge = 0;                 // from the type symbol, -8..8
  std::array<double, 3> fract{};  // fractional x, y, z
  double occupancy = 1.0;
  Displacement displacement = Displacement::None;
  double u_iso = 0;                // Angstrom^2, for Isotropic
  std::array<double, 6> u{};       // U11 U22 U33 U12 U13 U23 (Angstrom^2) for Anisotropic;
                                   // beta11 .. beta23 themselves for Beta
};

struct CifCrystal {
  std::string file;                // as named on the command line
  std::string block;               // name of the data block (without data_)
  std::string title;               // chemical name, formula or block name
  gemmi::UnitCell cell;
  gemmi::GroupOps group;           // the space group's operators, centring split off
  std::string group_item;          // the item the operators came from
  std::string group_name;          // H-M symbol (or Hall symbol) for messages, may be empty
  int formula_units = 0;           // _cell_formula_units_Z, 0 when absent
  std::vector<CifSite> sites;
  std::vector<std::string> notes;  // remarks for standard error
};

}  // namespace korva::cif

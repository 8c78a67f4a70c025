// The crystals a double-crystal monochromator is built of: cubic diamond-structure silicon,
// germanium and diamond, their lattice, allowed reflections and susceptibilities.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "crystal/scattering.h"

namespace korva {

// A built-in monochromator crystal.
struct MonoCrystalKind {
  std::string name;     // "Si", "Ge", "C" (diamond)
  std::string symbol;   // the atom table's symbol of the neutral atom
  int z = 0;            // atomic number
  double a = 0;         // cubic lattice constant, Angstrom
  double b_iso = 0;     // Debye-Waller B, Angstrom^2
};

// The built-in crystals, by name ("Si", "Ge", "C" or "diamond"); none for another name.
std::optional<MonoCrystalKind> mono_crystal_kind(const std::string& name);
// Their names, for messages.
std::string mono_crystal_names();

// A monochromator crystal ready for its reflections: its kind with the lattice constant used and
// its atom's form-factor table.
class MonoCrystal {
public:
  MonoCrystal(const MonoCrystalKind& kind, double a);
  const MonoCrystalKind& kind() const { return kind_; }
  double a() const { return a_; }
  // Whether the diamond structure lets h k l reflect (all odd, or all even with h+k+l = 4n).
  static bool allowed(int h, int k, int l);
  // |chi_g| of h k l at the energy (keV): r_e lambda^2 |F| / (pi V), f', f'' from xraylib (0
  // where it has none). 0 for a forbidden reflection.
  double chi(int h, int k, int l, double kev) const;

private:
  MonoCrystalKind kind_;
  double a_ = 0;
  ScatteringTables table_;
};

}  // namespace korva

// The crystals a double-crystal monochromator is built of: cubic diamond-structure silicon,
// germanium and diamond, or any crystal structure (a CIF's), their lattice, allowed
// reflections and susceptibilities.
#pragma once
#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"
#include "engine/glitch_geometry.h"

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

// The crystal structure of a monochromator crystal that is not built in: its cell and the
// crystal layer's symmetry, atoms and scattering tables (as a deck of the crystal holds them).
struct MonoStructure {
  std::string name;
  std::array<double, 6> cell{};  // a, b, c (Angstrom), alpha, beta, gamma (degrees)
  Symmetry symmetry;
  AtomSites atoms;
  ScatteringTables tables;
};

// Most reflections of a structure's table (within the sphere |g| <= 2 K of the highest energy).
inline constexpr std::size_t kMostMonoReflections = 2'000'000;

// A monochromator crystal ready for its reflections: a built-in kind with the lattice constant
// used, or a structure with the table of its reflections up to an energy.
class MonoCrystal {
public:
  MonoCrystal(const MonoCrystalKind& kind, double a);
  // The structure's reflections up to kev_max (keV) are tabled; throws std::length_error when
  // they are more than kMostMonoReflections, std::invalid_argument for a cell that is none.
  MonoCrystal(const MonoStructure& structure, double kev_max);

  const std::string& name() const;
  // The cubic lattice constant (built-in kinds); the cell's a for a structure.
  double a() const { return a_; }
  bool cubic() const { return !structure_; }
  // The reciprocal basis (rows: the Cartesian components of a*, b*, c*; 1/Angstrom, no 2 pi):
  // g = (h a* + k b* + l c*).
  const Mat3& reciprocal_basis() const { return b_; }
  // Whether h k l reflects: diamond structure (all odd, or all even with h+k+l = 4n), or a
  // structure factor (f0 alone) above 0.001 electrons (within the tabled energies).
  bool allowed(const std::array<int, 3>& hkl) const;
  // The frame of reflection h, reference ref and beam azimuth phi (degrees); see glitch_frame.
  std::optional<GlitchFrame> frame(const std::array<int, 3>& h, const std::array<int, 3>& ref, double phi) const;
  // Largest |h|, |k|, |l| of a reflection that meets the Ewald sphere at energy kev.
  std::array<int, 3> index_bounds(double kev) const;
  // |chi_g| of h k l at the energy (keV): r_e lambda^2 |F| / (pi V), f', f'' from xraylib (0
  // where it has none). 0 for a forbidden reflection.
  double chi(int h, int k, int l, double kev) const;

  // The diamond structure's rule alone.
  static bool diamond_allowed(int h, int k, int l);

private:
  struct Table;  // the structure's reflections and their geometric sums per scattering table
  double structure_chi(int h, int k, int l, double kev) const;

  MonoCrystalKind kind_;
  double a_ = 0;
  Mat3 b_{};
  std::array<double, 3> lengths_{};  // |a|, |b|, |c|, Angstrom
  double volume_ = 0;                // Angstrom^3
  ScatteringTables table_;           // of a built-in kind
  std::shared_ptr<const Table> structure_;
};

}  // namespace korva

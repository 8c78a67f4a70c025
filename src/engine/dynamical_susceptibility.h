// Susceptibilities chi_g of a perfect crystal for any reciprocal-lattice vector, and the
// Cartesian reciprocal lattice the dynamical calculations work in.
#pragma once
#include <array>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/lattice.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"

namespace korva {

inline constexpr double kElectronRadiusAngstrom = 2.8179403262e-5;  // classical electron radius, Angstrom

using Vec3 = std::array<double, 3>;

// Where the susceptibilities' f', f'' come from.
enum class DispersionSource { xraylib, deck };

// What the susceptibilities are made of.
struct SusceptibilityOptions {
  bool absorption = true;     // f'' as given; false: f'' = 0 (a non-absorbing crystal)
  bool debye_waller = true;   // the deck's temperature factors on g != 0
};

// chi_g = -(r_e lambda^2 / (pi V)) conj(F_g), F_g = sum_j (f0_j(s) + f'_j + i f''_j) exp(2 pi i g.r_j)
// exp(-B_j s^2), with fields exp(+2 pi i k.r): an absorbing crystal has Im chi_0 > 0.
// The crystal parts must outlive the object.
class Susceptibilities {
public:
  Susceptibilities(const Cell& cell, const Symmetry& symmetry, const AtomSites& atoms,
                   const ScatteringTables& tables, double wavelength, const SusceptibilityOptions& options);
  ~Susceptibilities();
  Susceptibilities(Susceptibilities&&) noexcept;

  // chi of the reciprocal-lattice vector (h, k, l); 0 beyond the structure factor's reach.
  std::complex<double> chi(int h, int k, int l);
  // F of (h, k, l), electrons, as chi is made of it.
  std::complex<double> structure_factor(int h, int k, int l);
  // The vector (h, k, l) in the Cartesian axes of reciprocal_basis, 1/Angstrom without 2 pi.
  Vec3 cartesian(int h, int k, int l) const;
  // The same for real indices (a surface normal given by its indices).
  Vec3 cartesian(double h, double k, double l) const;

  double wavelength() const { return wavelength_; }  // Angstrom
  double volume() const { return volume_; }          // Angstrom^3
  DispersionSource dispersion_source() const { return source_; }
  const std::vector<float>& fp() const { return fp_; }   // per table, electrons
  const std::vector<float>& fpp() const { return fpp_; }  // per table, electrons

private:
  struct Calculator;
  std::unique_ptr<Calculator> calc_;
  const ScatteringTables* tables_ = nullptr;
  std::array<Vec3, 3> basis_{};  // a*, b*, c* in Cartesian axes, 1/Angstrom
  double wavelength_ = 0, volume_ = 0;
  DispersionSource source_ = DispersionSource::deck;
  std::vector<float> fp_, fpp_;
};

// a*, b*, c* (1/Angstrom, without 2 pi) in Cartesian axes with a along x and b in the x-y plane.
std::array<Vec3, 3> reciprocal_basis(const Cell& cell);

}  // namespace korva

// The psi-energy map: the multiple-diffraction events of the primary reflection at every energy
// of a range, reusing across energies what does not depend on the wavelength.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/lattice.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"
#include "engine/azimuth_frame.h"
#include "engine/beam.h"
#include "engine/primary.h"
#include "engine/sample.h"

namespace korva {

// What changes from energy to energy, prepared by the caller: the beam at the wavelength
// (with its relam), the sample's attenuation and every table's f', f''.
struct MapEnergy {
  float kev = 0;                 // photon energy, keV
  Beam beam;                     // alam1 is the wavelength (Angstrom); only its first line is used
  float mu = 0;                  // linear attenuation coefficient, cm^-1
  std::vector<float> fp, fpp;    // per scattering table
};

struct EnergyMapInputs {
  const Cell& cell;
  const CellMetric& metric;
  const Symmetry& symmetry;
  const AtomSites& atoms;          // after the centring copies
  const ScatteringTables& tables;  // coefficients and atomic numbers (f', f'' come per energy)
  const Sample& sample;            // mu and muer are replaced per energy
  const PrimaryReflection& primary;  // f = 0: computed at every energy; stlprim set
  const std::optional<std::array<float, 9>>& ub;
  float psia = 0;                  // the deck's psi start (folding of psi), degrees
  std::vector<MapEnergy> energies;  // ascending energy
  const AzimuthChoice* azimuth = nullptr;  // reference, sense and offset of psi; null: the built-in rule
};

// One psi at which the calculated scan is wanted at every energy, as a run's scan takes it: the
// grid's steps per degree and interference indicator, and the floor an event must exceed to
// enter the scan (0.01 drumin of a run).
struct MapScanPoint {
  float psi = 0;     // degrees
  float zsw = 1;     // steps per degree
  int nnn = 0;
  float floor = 0;   // counts/s
};

struct EnergyMapOptions {
  float floor = 0;   // events weaker than this (I_sel, counts/s) are not kept
  // When set, the floor is this share of the strongest event of the whole map instead (the
  // strongest is first looked for at a sample of the energies).
  std::optional<float> floor_share;
  int threads = 0;   // energies computed side by side; 0: one per core
  std::int64_t max_points = 12'000'000;  // points kept at most; beyond, the map stops incomplete
  std::int64_t max_candidates = 1'000'000;  // secondaries followed at most; beyond, no map
  std::optional<MapScanPoint> scan_at;  // when set: EnergyMap::scan_intensity
};

// The map as plain arrays. A curve is one event of one secondary reflection (direction 1:
// psi+, 2: psi-) followed over the energies; a point is a curve at one energy.
struct EnergyMap {
  // Per energy.
  std::vector<float> kev, wavelength;    // keV, Angstrom
  std::vector<std::uint8_t> reachable;   // 0: no Bragg angle of the primary or no psi broadening
  std::vector<float> primary_f;          // |F| of the primary
  std::vector<float> primary_intensity;  // calculated primary intensity, counts/s
  std::vector<float> scan_intensity;     // with scan_at: the calculated scan at its psi, counts/s
  // Per curve.
  std::vector<std::int32_t> h, k, l;     // secondary reflection h'
  std::vector<std::int32_t> hc, kc, lc;  // coupling reflection h - h'
  std::vector<std::int8_t> direction;    // 1 psi+, 2 psi-
  std::vector<float> psi_touch;          // psi where its pair is born or ends (beta = 0), degrees
  std::vector<std::int32_t> first_point; // its points are first_point[c] .. first_point[c+1]-1
  // Per point, by curve and then by energy.
  std::vector<std::int32_t> curve, energy;  // curve index, energy index
  std::vector<float> psi;                   // degrees
  std::vector<float> gain;                  // Ikorva peak: into the primary beam, counts/s
  std::vector<float> loss;                  // Iaufhe peak: out of the primary beam, counts/s
  std::vector<float> strength;              // I_sel = max(gain, loss) as the event list selects
  std::vector<float> fwhm;                  // degrees
  std::vector<std::uint8_t> born;           // 1: the pair did not exist at the energy before
  std::vector<std::uint8_t> dies;           // 1: the pair does not exist at the energy after
  // The search box and the work reused.
  std::int64_t candidates = 0;    // secondaries whose circle meets the sphere somewhere in the range
  std::int64_t reflections = 0;   // structure-factor sums computed
  std::int64_t evaluations = 0;   // event pairs evaluated over all energies
  float strongest = 0;            // the largest I_sel of any event evaluated, counts/s
  float floor = 0;                // the floor the points were kept at, counts/s
  bool incomplete = false;        // more points than max_points or secondaries than max_candidates
                                  // (then candidates is above it): none are kept
  AzimuthChoice azimuth;          // the reference, sense and offset psi is measured with

  std::size_t curves() const { return direction.size(); }
  std::size_t points() const { return psi.size(); }
};

EnergyMap compute_energy_map(const EnergyMapInputs& in, const EnergyMapOptions& options = {});

}  // namespace korva

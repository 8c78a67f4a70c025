// The psi scan of a perfect crystal plate: at every step the N-beam solution over the
// reciprocal-lattice points within an excitation window of the Ewald sphere.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crystal/lattice.h"
#include "engine/dynamical_susceptibility.h"
#include "engine/primary.h"
#include "engine/psi_geometry.h"
#include "engine/nbeam_solver.h"
#include "engine/two_beam.h"

namespace korva {

// The frame psi is measured in: psi = 0 where the incident beam's part normal to h points
// along `reference`; positive psi turns it towards `side` (both normal to h, Cartesian).
struct PlateAzimuthFrame {
  Vec3 h_unit{}, reference{}, side{};
};

// The frame of the mosaic model's psi: psi = 0 along its reference direction r*, positive
// towards the side it counts positive azimuths on.
PlateAzimuthFrame plate_azimuth_frame(const Susceptibilities& chi, const CellMetric& metric, const PrimaryReflection& primary);
// The same frame from a reference direction the run chose (a user's reference, its sense).
PlateAzimuthFrame plate_azimuth_frame(const Susceptibilities& chi, const PrimaryReflection& primary,
                                      const ReferenceDirection& ref);

// The incident wave vector (1/Angstrom) at glancing angle theta to the primary's planes and
// azimuth psi (radians).
Vec3 incident_in_frame(const PlateAzimuthFrame& frame, double k, double theta, double psi);

struct DynamicalScanSetup {
  TwoBeamSetup plate;                 // the primary, the surface, the thickness, the incident polarisation
  PlateAzimuthFrame frame;
  std::vector<double> psi_deg;        // the steps
  std::vector<double> rocking_urad;   // theta offsets from the primary's angle; empty: none
  double window = 30;                 // a wave is excited when |beta| <= window |chi_0|
  int max_beams = 12;                 // N at most (the primary and its incident wave included)
  int threads = 1;                    // 0: one per core
};

// The exit powers of the waves of each step (a step holds only the waves it solved).
struct StepPowers {
  std::vector<std::size_t> first{0};  // step i's entries are first[i] .. first[i + 1] - 1
  std::vector<int> beam;              // the wave, a position in DynamicalScan::beams
  std::vector<double> power;          // its exit power per unit incident power
  // The power of wave b at the step; 0 when the step did not solve it.
  double at(std::size_t step, int b) const {
    for (std::size_t e = first[step]; e < first[step + 1]; ++e)
      if (beam[e] == b) return power[e];
    return 0;
  }
};

// Results per psi step.
struct DynamicalScan {
  std::vector<std::array<int, 3>> beams;   // every wave used: 0 0 0, the primary, the secondaries
  StepPowers powers;                       // exit powers at the primary's angle
  std::vector<double> reflectivity;        // the primary at its angle, per step
  std::vector<double> integrated;          // integral of the primary over the rocking range (microradians); empty without
  std::vector<int> beam_count;             // N at each step (at the primary's angle)
  double theta_urad = 0;                   // the primary's angle: the Bragg angle plus this (refraction shift)
  double two_beam_reflectivity = 0;        // the two-beam value at that angle
  std::int64_t solutions = 0;              // N-beam problems solved
  int grazing_steps = 0;                   // steps with a grazing wave, solved in the 4N x 4N form
  std::string problem;                     // why there is no scan; empty when there is one
};

// The scan; `stop` (may be empty) is asked between steps and ends the scan early when true.
DynamicalScan dynamical_scan(Susceptibilities& chi, const DynamicalScanSetup& setup,
                             const std::function<bool()>& stop = {});

}  // namespace korva

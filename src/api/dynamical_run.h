// The psi scan of a deck in the dynamical model: a perfect crystal plate, the N-beam solution
// at every step, with its report and CSV.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/model.h"
#include "api/rocking.h"

namespace korva::api {

struct DynamicalOptions {
  std::string polarisation = "sigma";            // of the incident beam: "sigma", "pi" or "unpolarised" (their mean)
  std::optional<double> thickness_um;             // none: semi-infinite
  std::optional<std::array<double, 3>> surface;   // outward normal's indices; none: the primary's
  std::optional<AngleRange> rocking;              // microradians about the primary's angle; none: no rocking
  bool absorption = true;
  double window = 30;                             // excited: |beta| <= window |chi_0|
  int max_beams = 12;                             // N at most
  int threads = 0;                                // 0: one per core
  bool four_n = false;                            // true: the 4N x 4N form at every step (automatic where a wave grazes)
  std::function<bool()> stop;                     // asked between steps; true ends the scan
};

// Largest N the dynamical model takes, and the widest excitation window (times |chi_0|).
inline constexpr int kMaxBeams = 24;
inline constexpr double kMaxWindow = 1000;

struct DynamicalResult {
  std::vector<double> psi;                     // degrees, the deck's steps
  std::vector<std::array<int, 3>> beams;       // 0 0 0 (transmitted), the primary, the secondaries
  // Exit powers of the waves each step solved: step i's are entries power_first[i] ..
  // power_first[i + 1] - 1, wave power_beam[e] (a position in beams) with power power_value[e].
  std::vector<std::size_t> power_first;
  std::vector<int> power_beam;
  std::vector<double> power_value;
  std::vector<double> reflectivity;            // the primary at its angle, per step
  std::vector<double> integrated;              // with rocking: integral of the primary (microradians) per step
  std::vector<int> beam_count;                 // N per step
  double theta_urad = 0;                       // the primary's angle, from the Bragg angle
  double psi_shift = 0;                        // degrees: psi of the steps minus the crystal's azimuth (PsiD)
  double two_beam_reflectivity = 0;
  std::int64_t solutions = 0;
  int grazing_steps = 0;
  std::string dispersion;                      // where f', f'' come from: "xraylib" or "deck"
  std::string report;                          // the report text
  DynamicalOptions used;                       // the options as run: the deck's thickness= and surface= where none was given
};

// The scan; a thickness or surface not given comes from the deck's words (api/model_words.h).
// ValueError for impossible options or a geometry that takes no beam; DeckError when
// the deck did not read; Error("stopped") when `stop` ended it.
DynamicalResult dynamical_run(const Model& model, const DynamicalOptions& options);

// The CSV of the steps: psi_deg, n_beams, reflectivity, integrated_urad (with rocking),
// transmitted; and that of the waves, one line per wave and step: psi_deg, h, k, l, power.
std::string dynamical_csv(const DynamicalResult& result);
std::string dynamical_beams_csv(const DynamicalResult& result);
// The waves' CSV beside the steps' one: NAME_beams.csv for NAME.csv.
std::string beams_csv_path(const std::string& path);
// Both written whole; Error naming the file when one cannot be written.
void write_dynamical_csv(const DynamicalResult& result, const std::string& path);

}  // namespace korva::api

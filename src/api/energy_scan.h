// The energy scan of a model at one azimuth: the calculated intensity of the primary against
// energy, with the multiple-diffraction events that cross that psi.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "api/model.h"
#include "crystal/xray_dispersion.h"
#include "engine/energy_scan.h"

namespace korva::api {

struct EnergyScanOptions {
  // Azimuth, degrees: the deck's psi, measured as the model's azimuth sets it (its reference,
  // sense and offset; a reference given on a command line is put on the model with
  // Model::with_azimuth, as for the map). Any turn: it is folded as the events' psi values are.
  float psi = 0;
  double kev_from = 0, kev_to = 0, kev_step = 0;  // energies from..to (inclusive) in steps, keV
  // The events listed as crossings: above this (counts/s) when given, else above
  // threshold_share of the strongest event of the energies. The calculated intensity takes every
  // event above the deck's scan threshold (0.01 drumin) whatever this is.
  std::optional<float> threshold;
  float threshold_share = 0.05f;
  int threads = 0;                                // 0: one per core
  std::string page_path;      // the PostScript page (PDF and PNG beside it); empty: none
  bool convert_page = true;   // make the PDF and PNG with Ghostscript
  std::string csv_path;       // one row per energy; empty: none
  std::vector<std::string> inputs;  // files read (deck, CIF): never replaced by an output
  // A measured energy scan (two columns, energy and intensity) shown beside the calculated one,
  // scaled (scale and background) or with fit_offset also shifted in energy by a fit.
  std::string measured_path;
  bool fit_offset = false;
  // When set and true (from any thread) before the scan's files are written: none is written,
  // ok false with "the energy scan was stopped".
  const std::atomic<bool>* stop = nullptr;
};

// measured = scale * calculated(E - offset) + background (see energy_scan_fit.h).
struct MeasuredComparison {
  std::vector<double> kev, intensity, fitted;  // the measured points and the model at them
  double scale = 1, background = 0, offset_kev = 0;
  double scale_sigma = 0, background_sigma = 0, offset_sigma_kev = 0;
  double chi2 = 0, reduced_chi2 = 0;
  int points = 0;
  bool offset_fitted = false;
};

struct EnergyScan {
  bool ok = false;
  std::string error;           // why there is no scan
  std::string title, beam;     // the deck's title, one line on the radiation
  int h = 0, k = 0, l = 0;     // primary reflection
  float psi = 0;               // degrees
  std::vector<float> kev;                // keV
  std::vector<float> intensity;          // calculated primary intensity at psi (the run's .cal value), counts/s
  std::vector<float> primary_intensity;  // the primary alone (no event), counts/s
  std::vector<std::uint8_t> reachable;   // 0: no Bragg angle of the primary or no psi broadening
  std::vector<ScanCrossing> crossings;   // events through psi, by energy
  float threshold = 0;                   // the crossings' threshold, counts/s
  std::vector<AbsorptionEdge> edges;     // of the crystal's elements within the range
  std::vector<std::string> written;      // files written
  std::string note;                      // what failed in the page conversion
  double seconds = 0;                    // time of the computation alone
  std::optional<MeasuredComparison> measured;  // with measured_path
};

// The scan of the model's deck; f', f'' and absorption come from xraylib at every energy.
// Psi is the deck's azimuth (its reference, sense and offset as a run of the model takes them).
EnergyScan energy_scan(const Model& model, const EnergyScanOptions& options);

// The CSV of a scan (energy_kev, intensity_cps, primary_cps, reachable) and its events.
std::string energy_scan_csv(const EnergyScan& scan);

}  // namespace korva::api

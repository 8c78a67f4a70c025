// The psi-energy map of a model: the events of the primary reflection over psi and energy.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/diagnostic.h"
#include "api/model.h"
#include "run/energy_map_run.h"

namespace korva::api {

// The bounds of a map's request (the run layer's, where they are defined).
inline constexpr float kDefaultThresholdShare = korva::kDefaultThresholdShare;  // of the strongest event
inline constexpr double kMinThreshold = korva::kMinThreshold, kMaxThreshold = korva::kMaxThreshold;  // counts/s

// What to map and which files to write; the deck is the model's.
struct MapOptions {
  double kev_from = 0, kev_to = 0, kev_step = 0;  // energies from..to (inclusive) in steps, keV
  std::optional<float> psi_from, psi_to;  // psi window, degrees; default the deck's psia..psie
  std::optional<float> threshold;         // counts/s; none: threshold_share of the strongest event
  float threshold_share = kDefaultThresholdShare;  // 0 < share <= 1
  float floor_share = 0.01f;              // events down to this share of the threshold are kept
  int threads = 0;                        // 0: one per core; at most 4 per core
  std::string page_path;     // the PostScript page to write (PDF and PNG beside it); empty: none
  bool convert_page = true;  // make the PDF and PNG with Ghostscript
  std::string csv_path;      // every event curve as CSV; empty: none
  std::vector<std::string> inputs;  // files the map was made from (deck, CIF): never replaced by an output
  double max_search_triples = kDefaultMaxSearchTriples;  // index triples the search at the shortest wavelength may take
  std::int64_t max_points = korva::kMaxMapPoints;        // event points the map may keep
  std::int64_t max_secondaries = korva::kMaxMapSecondaries;  // secondaries the map may follow
  // Incident polarisation, analyser and channel as the command line writes them; empty: the deck's.
  std::string polarisation, analyser, channel;
  // When set and true (from any thread) before the files are written: no file is written,
  // ok false with "the map was stopped"; a page conversion under way is ended.
  const std::atomic<bool>* stop = nullptr;
};

// What is wrong with the options' energies, psi window, threshold or threads (one short line
// naming the value and the accepted range); empty when nothing is.
std::string map_options_problem(const MapOptions& options);

// The map as plain arrays. A curve is one event of one secondary reflection (direction 1:
// psi+, 2: psi-) followed over the energies; a point is a curve at one energy.
struct MapArrays {
  // Per energy.
  std::vector<float> kev, wavelength;    // keV, Angstrom
  std::vector<std::uint8_t> reachable;   // 0: no Bragg angle of the primary or no psi broadening
  std::vector<float> primary_f;          // |F| of the primary
  std::vector<float> primary_intensity;  // calculated primary intensity, counts/s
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
  std::vector<float> strength;              // max(gain, loss), as the event list selects
  std::vector<float> fwhm;                  // degrees
  std::vector<std::uint8_t> born;           // 1: the pair did not exist at the energy before
  std::vector<std::uint8_t> dies;           // 1: the pair does not exist at the energy after
  std::int64_t candidates = 0;  // secondaries whose circle meets the sphere somewhere in the range
  float strongest = 0;          // the largest strength of any event evaluated, counts/s
  float floor = 0;              // the floor the points were kept at, counts/s

  std::size_t curves() const { return direction.size(); }
  std::size_t points() const { return psi.size(); }
};

// A psi interval free of strong events (degrees); an end at the window's border says so.
struct FreeInterval {
  float from = 0, to = 0;
  bool from_border = false, to_border = false;
  float width() const { return to - from; }
};

// A curve reaching the threshold within the psi window.
struct StrongCurve {
  int curve = 0;              // index into the map's curves
  float peak = 0;             // largest strength, counts/s
  bool peak_is_gain = false;  // at the peak, the gain (Ikorva) is above the loss (Iaufhe)
  float peak_kev = 0;         // energy of the peak
  bool at_first = false, at_last = false;  // it exists at the first / the last energy
  float psi_first = 0, psi_last = 0;       // its psi there, degrees
};

// An absorption edge of the crystal's elements within the energy range.
struct AbsorptionEdge {
  int z = 0;
  std::string label;  // e.g. "Fe K"
  double kev = 0;
};

// The map, the free psi intervals, the strong events and the absorption edges in range; ok
// false with the error.
struct EnergyMap {
  bool ok = false;
  std::string error;  // why there is no map: the texts of the error diagnostics
  std::vector<Diagnostic> diagnostics;  // the deck's, or the option, energy, size, stop or file that failed
  std::string title;  // the deck's title
  std::string beam;   // one line on the radiation
  int h = 0, k = 0, l = 0;
  float psi_from = 0, psi_to = 0, threshold = 0, floor = 0;
  float threshold_share = 0;  // the threshold as a share of the strongest event; 0: given in counts/s
  MapArrays map;
  std::vector<FreeInterval> free;     // widest first
  std::vector<StrongCurve> strong;    // strongest first
  std::vector<AbsorptionEdge> edges;  // of the crystal's elements within the energy range
  std::vector<std::string> written;   // files written: page, PDF, PNG, CSV
  std::string note;                   // what failed in the page conversion
  double seconds = 0;                 // time of the map computation alone
};

// The map of the model's deck; f', f'' and absorption come from xraylib at every energy.
EnergyMap energy_map(const Model& model, const MapOptions& options);

}  // namespace korva::api

// The psi-energy map of a deck: read the deck (in memory), prepare every energy (beam, xraylib
// dispersion and attenuation), compute the map, and write its page and CSV when asked.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "engine/energy_map.h"
#include "engine/free_intervals.h"
#include "run/run_status.h"
#include "run/search_limit.h"

namespace korva {

// The bounds of a map's request (what is refused, with a message, beyond them).
inline constexpr float kDefaultThresholdShare = 0.05f;   // of the strongest event of the map
inline constexpr double kMinMapKev = 0.1, kMaxMapKev = 1000;  // energies, keV
inline constexpr std::size_t kMaxMapEnergies = 100000;
inline constexpr float kMaxMapPsiSpan = 360;             // degrees
inline constexpr double kMinThreshold = 1e-6, kMaxThreshold = 1e12;  // counts/s
inline constexpr int kMaxThreadsPerCore = 4;
inline constexpr std::int64_t kMaxMapPoints = 12'000'000;  // about 360 MB of result arrays
inline constexpr std::int64_t kMaxMapSecondaries = 1'000'000;  // about 200 MB of search set-up

struct MapRequest {
  std::string deck_text;                  // the input deck
  std::string deck_directory;             // its folder (the map opens no file the deck names)
  double kev_from = 0, kev_to = 0, kev_step = 0;  // energies from..to (inclusive) in steps, keV
  std::optional<float> psi_from, psi_to;  // psi window, degrees; default the deck's psia..psie
  std::optional<float> threshold;         // counts/s; none: threshold_share of the strongest event
  float threshold_share = kDefaultThresholdShare;  // 0 < share <= 1
  float floor_share = 0.01f;              // events down to this share of the threshold are kept
  int threads = 0;                        // 0: one per core; at most kMaxThreadsPerCore per core
  std::string page_path;     // the PostScript page to write (PDF and PNG beside it); empty: none
  bool convert_page = true;  // make the PDF and PNG with Ghostscript
  std::string csv_path;      // every event curve as CSV; empty: none
  std::vector<std::string> inputs;  // files the map was made from (deck, CIF): never replaced by an output
  double max_search_triples = kDefaultMaxSearchTriples;  // index triples the search at the shortest wavelength may take
  std::int64_t max_points = kMaxMapPoints;  // event points the map may keep
  std::int64_t max_secondaries = kMaxMapSecondaries;  // secondaries the map may follow
  // Incident polarisation, analyser and channel (run/polarisation_option.h); empty: the deck's.
  std::string polarisation, analyser, channel;
  // When set and true (from any thread) before the files are written: no file is written,
  // ok false with "the map was stopped"; a page conversion under way is ended.
  const std::atomic<bool>* stop = nullptr;
  // When set: the calculated scan at this psi (degrees) at every energy (map.scan_intensity),
  // with the deck's steps per degree, interference indicator and scan threshold.
  std::optional<float> scan_psi;
};

struct MapResult {
  // Why there is no map: the deck's error diagnostics, or the option, the energy, the size,
  // the stop, the file that cannot be written.
  RunStatus status;
  std::string title;  // the deck's title
  std::string beam;   // one line on the radiation
  int h = 0, k = 0, l = 0;
  float psi_from = 0, psi_to = 0, threshold = 0, floor = 0;
  float threshold_share = 0;  // the threshold as a share of the strongest event; 0: given in counts/s
  EnergyMap map;
  std::vector<FreeInterval> free;      // widest first
  std::vector<StrongCurve> strong;     // strongest first
  std::vector<AbsorptionEdge> edges;   // of the crystal's elements within the energy range
  std::vector<std::string> written;    // files written: page, PDF, PNG, CSV
  std::string note;                    // what failed in the page conversion
  double seconds = 0;                  // time of the map computation alone

  bool ok() const { return !status.failed(); }
  std::string error() const { return status.message(); }
};

MapResult energy_map_run(const MapRequest& request);

// The energies from..to in steps (to included within a thousandth of a step); empty when the
// range is not usable (see map_request_problem).
std::vector<double> map_energies(double from, double to, double step);

// What is wrong with the request's energies, psi window, threshold or threads (one short line
// naming the value and the accepted range); empty when nothing is.
std::string map_request_problem(const MapRequest& request);

// The largest thread count a map takes (kMaxThreadsPerCore per core).
int max_map_threads();

// The page and the CSV of a map to the paths given (which may be temporary files the caller
// renames); the message on failure, empty on success.
std::string write_map_page(const MapResult& result, const std::string& path, int threads = 0,
                           const std::vector<std::string>& inputs = {});
std::string write_map_csv_file(const MapResult& result, const std::string& path, bool gzip, int threads,
                               const std::vector<std::string>& inputs = {});

}  // namespace korva

// The psi-energy map of a deck: read the deck (in memory), prepare every energy (beam, xraylib
// dispersion and attenuation), compute the map, and write its page and CSV when asked.
#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "engine/energy_map.h"
#include "engine/free_intervals.h"
#include "run/search_limit.h"

namespace korva {

struct MapRequest {
  std::string deck_text;                  // the input deck
  std::string deck_directory;             // its folder (the map opens no file the deck names)
  double kev_from = 0, kev_to = 0, kev_step = 0;  // energies from..to (inclusive) in steps, keV
  std::optional<float> psi_from, psi_to;  // psi window, degrees; default the deck's psia..psie
  std::optional<float> threshold;         // counts/s; default the deck's drumin (1 when it is 0)
  float floor_share = 0.01f;              // events down to this share of the threshold are kept
  int threads = 2;
  std::string page_path;     // the PostScript page to write (PDF and PNG beside it); empty: none
  bool convert_page = true;  // make the PDF and PNG with Ghostscript
  std::string csv_path;      // every event curve as CSV; empty: none
  std::vector<std::string> inputs;  // files the map was made from (deck, CIF): never replaced by an output
  double max_search_triples = kDefaultMaxSearchTriples;  // index triples the search at the shortest wavelength may take
  // When set and true (from any thread) before the files are written: no file is written,
  // ok false with "the map was stopped"; a page conversion under way is ended.
  const std::atomic<bool>* stop = nullptr;
};

struct MapResult {
  bool ok = false;
  std::string error;  // why there is no map (lines of the deck reader's message, or the option)
  std::string title;  // the deck's title
  int h = 0, k = 0, l = 0;
  float psi_from = 0, psi_to = 0, threshold = 0, floor = 0;
  EnergyMap map;
  std::vector<FreeInterval> free;      // widest first
  std::vector<StrongCurve> strong;     // strongest first
  std::vector<AbsorptionEdge> edges;   // of the crystal's elements within the energy range
  std::vector<std::string> written;    // files written: page, PDF, PNG, CSV
  std::string note;                    // what failed in the page conversion
  double seconds = 0;                  // time of the map computation alone
};

MapResult energy_map_run(const MapRequest& request);

// The energies from..to in steps (to included within a thousandth of a step); empty when the
// range is not usable (from or step not above 0, to below from, more than 100000 energies).
std::vector<double> map_energies(double from, double to, double step);

}  // namespace korva

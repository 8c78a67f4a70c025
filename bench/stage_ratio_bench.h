// Plain scalar forms of the engine's stages (search, structure factors, intensities, scan),
// timed on a sample of a deck's work, so that each stage can be shown beside its plain form.
#pragma once
#include <cstdint>
#include <string>

namespace korva::bench {

// Times of the plain forms. The search is scaled to the whole index box of every pass; the
// others are per unit of work, to be scaled by the engine's own counts of the same run.
struct PlainStages {
  bool ok = false;               // deck read and primary reachable
  double search_s = 0;           // whole index boxes, all passes (scaled from the sampled rows)
  double triples = 0;            // index triples of all passes
  double triples_sampled = 0;    // of which the plain loop went through
  std::int64_t pairs_sampled = 0;
  bool same_pairs = false;       // the plain loop kept exactly the engine's pairs on the sampled rows
  double sf_us = 0;              // plain summation, microseconds per structure factor
  std::int64_t sf_sampled = 0;
  double intensity_us = 0;       // per-event functions, microseconds per event pair
  double scan_ns = 0;            // scan_contribution, nanoseconds per event-step
  std::int64_t event_steps_sampled = 0;
  double checksum = 0;           // of the plain search's results (keeps them computed)
};

// The plain forms over a sample of the deck's work (at most about 2e7 index triples and 1e7
// event-steps, a few thousand structure factors), on the calling thread.
PlainStages plain_stages(const std::string& deck_file);

// Peak resident memory (MB) since the last reset_peak_memory(), from VmHWM; the process's
// peak from getrusage where the reset is not allowed (then `since_reset` is false).
struct PeakMemory {
  double peak_mb = 0, resident_before_mb = 0;
  bool since_reset = false;
};
PeakMemory reset_peak_memory();                // the resident memory now; starts a new peak
void read_peak_memory(PeakMemory& m);          // fills peak_mb

}  // namespace korva::bench

// Event list of a wavelength pass: storing the strong events and the report blocks of the pass.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/event_intensity.h"
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva {

// One listed event: 26 values (indices held as whole numbers), fields 1..26 at [0..25].
using EventRecord = std::array<float, 26>;

struct EventList {
  std::vector<EventRecord> records;  // at most kMaxListed
  std::int32_t ninrange = 0;         // events with psi within psia - 5 .. psie + 5
  std::int32_t nlisted = 0;          // events stored
};

// The record of one event of a pair (direction 1: psi+, 2: psi-). Fields 21-26 only in pass 1.
EventRecord make_record(const PrimaryPass& pp, const PassConstants& pc, const EventPair& ev,
                        const EventIntensity& ei, int direction, float psi);

// Counts and lists one event. Returns false (after writing the two message lines) when the
// pass would list more than kMaxListed events.
bool store_event(const intensity_data& d, EventList& list, float psi, float isel,
                 const EventRecord& record, textio::OutputUnit& out);

// Values of the pass report that do not live in the run state.
struct PassSummary {
  int pass = 1;
  int hmax = 0, kmax = 0, lmax = 0;
  std::int32_t nevents = 0;  // events in a 360 degree scan (two per reflection)
  std::int32_t prager = 0;   // operative reflections by the Prager formula
};

// Parameter block, primary block, sorted event lines, psi-lambda table (pass 1), event counts.
void write_pass_report(intensity_data& d, const PassSummary& ps, const PrimaryPass& pp,
                       EventList& list, textio::OutputUnit& out);

}  // namespace korva

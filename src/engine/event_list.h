// Event list of a wavelength pass: the record of each strong event and their storing.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/event_intensity.h"
#include "engine/psi_scan.h"

namespace korva {

inline constexpr int kMaxListed = 600;  // listed events per wavelength pass

// One listed event: 26 values (indices held as whole numbers), fields 1..26 at [0..25].
using EventRecord = std::array<float, 26>;

// One row of the psi-lambda table: fields 21-26 of a listed event of the first pass.
using PsiLambdaRow = std::array<float, 6>;

struct EventList {
  std::vector<EventRecord> records;  // at most kMaxListed
  std::int32_t ninrange = 0;         // events with psi within psia - 5 .. psie + 5
  std::int32_t nlisted = 0;          // events stored
};

// The record of one event of a pair (direction 1: psi+, 2: psi-). Fields 21-26 only in pass 1.
EventRecord make_record(const PrimaryPass& pp, const PassConstants& pc, const EventPair& ev,
                        const EventIntensity& ei, int direction, float psi);

// Counts and lists one event. False when the pass would list more than kMaxListed events.
bool store_event(const PsiScan& scan, EventList& list, float psi, float isel, const EventRecord& record);
// Whether an event at psi (degrees) counts as in range: within psia - 5 .. psie + 5.
inline bool event_in_range(const PsiScan& scan, float psi) { return scan.psia < psi + 5 && psi - 5 < scan.psie; }
// Whether an event in range with selection value isel is listed.
inline bool event_strong(const PsiScan& scan, float isel) { return scan.drumin > 0 && isel >= scan.drumin; }
// The largest selection value that leaves an event out of the scan (Isel at or below dru001,
// when the scan is on) and, in range, out of the list (Isel below drumin): such an event is only
// counted.
inline float unused_isel(const PsiScan& scan, bool scan_on, bool in_range) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  float floor = scan_on ? scan.dru001 : kInfinity;
  if (in_range && scan.drumin > 0) floor = std::min(floor, std::nextafter(scan.drumin, -kInfinity));
  return floor;
}
// Lists one event known to be in range and strong, with the record made by make_record(). False
// when the pass would list more than kMaxListed events.
template <class MakeRecord>
bool list_event(EventList& list, MakeRecord&& make_record) {
  ++list.nlisted;
  if (list.nlisted > kMaxListed) return false;
  list.records.push_back(make_record());
  return true;
}
// store_event with the record made by make_record() only when the event is listed.
template <class MakeRecord>
bool store_event_made(const PsiScan& scan, EventList& list, float psi, float isel, MakeRecord&& make_record) {
  if (!event_in_range(scan, psi)) return true;
  ++list.ninrange;
  if (!event_strong(scan, isel)) return true;
  return list_event(list, make_record);
}

// Orders the listed events by psi; events of equal psi keep the order of the search.
void sort_by_psi(EventList& list);

// Fields 21-26 of a record.
PsiLambdaRow psi_lambda_row(const EventRecord& r);

// Values of the pass report that belong to the pass as a whole.
struct PassSummary {
  int pass = 1;
  int hmax = 0, kmax = 0, lmax = 0;
  std::int32_t nevents = 0;  // events in a 360 degree scan (two per reflection)
  std::int32_t prager = 0;   // operative reflections by the Prager formula
};

}  // namespace korva

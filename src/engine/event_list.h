// Event list of a wavelength pass: the record of each strong event and their storing.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/event_intensity.h"
#include "engine/event_peak.h"
#include "engine/psi_scan.h"

namespace korva {

inline constexpr int kMaxListed = 600;  // listed events per wavelength pass

// One row of the psi-lambda table (the page's diagram): azimuth of h' about h* (radians),
// |h'*|^2, |h*|^2, |h*| times the projection of h'* on h*, rho^2 (1/Angstrom^2), extinction code.
using PsiLambdaRow = std::array<float, 6>;

// One listed event as the engine lists it, in single precision. What the report, the
// interface, numpy and the CSV show of it is the column table of report/event_columns.h.
struct EventRecord {
  std::array<int, 3> secondary{};  // h'
  float F_secondary = 0;           // |F'|
  float theta_secondary_rad = 0;   // Bragg angle of h'
  float phase_secondary_rad = 0;   // phase of F', 0 .. 2 pi
  std::array<int, 3> coupling{};   // h'' = h - h'
  float F_coupling = 0;            // |F''|
  float theta_coupling_rad = 0;    // Bragg angle of h''
  float phase_coupling_rad = 0;    // phase of F'', 0 .. 2 pi
  float gain_integrated = 0;       // N_b^2 Ikorva: gain over the event's width, counts/s deg
  float loss_integrated = 0;       // N_b^2 Iaufhe: loss over the event's width, counts/s deg
  float polarisation = 0;          // p12 of the pair
  float absorption_root = 0;       // sqrt(A' A'') (the report prints its inverse, abs*)
  int direction = 1;               // 1: entering the sphere at psi+ (i-o), 2: leaving at psi- (o-i)
  float fwhm_deg = 0;              // full width at half maximum in psi
  float beta_deg = 0;              // half the angle between the pair's two crossings
  float psi_deg = 0;               // psi of the event
  // The psi-lambda table's row; all 0 outside the first pass.
  float azimuth_rad = 0;           // azimuth of h' about h*
  float secondary_len_sq = 0;      // |h'*|^2, 1/Angstrom^2
  float primary_len_sq = 0;        // |h*|^2, 1/Angstrom^2
  float primary_projection = 0;    // |h*| times the projection of h'* on h*, 1/Angstrom^2
  float rho_sq = 0;                // squared distance of h'* from the rotation axis, 1/Angstrom^2
  int extinction_code = 0;         // 2: |F'| below 0.001, 3: |F''| below 0.001, else 0
};

struct EventList {
  std::vector<EventRecord> records;  // at most kMaxListed
  std::int32_t ninrange = 0;         // events with psi within psia - 5 .. psie + 5
  std::int32_t nlisted = 0;          // events stored
};

// The record of one event of a pair (direction 1: psi+, 2: psi-). The psi-lambda row only in pass 1.
EventRecord make_record(const PrimaryPass& pp, const PassConstants& pc, const EventPair& ev,
                        const EventIntensity& ei, int direction, float psi);

// Counts and lists one event. False when the pass would list more than kMaxListed events.
bool store_event(const PsiScan& scan, EventList& list, float psi, float isel, const EventRecord& record);
// Whether an event at psi (degrees) counts as in range: within psia - 5 .. psie + 5.
inline bool event_in_range(const PsiScan& scan, float psi) { return scan.psia < psi + 5 && psi - 5 < scan.psie; }
// Whether a listed event at psi (degrees) is within the scan's own range: the report prints it.
inline bool event_in_scan(const PsiScan& scan, float psi) { return scan.psia <= psi && psi <= scan.psie; }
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

// The psi-lambda row of a record.
PsiLambdaRow psi_lambda_row(const EventRecord& r);

// Values of the pass report that belong to the pass as a whole.
struct PassSummary {
  int pass = 1;
  int hmax = 0, kmax = 0, lmax = 0;
  std::int32_t nevents = 0;  // events in a 360 degree scan (two per reflection)
  std::int32_t prager = 0;   // operative reflections by the Prager formula
};

}  // namespace korva

// The listed event's columns: one table for the report's event lines, the interface's events,
// their numpy fields and their CSV.
#pragma once
#include <array>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/event_list.h"
#include "textio/write.h"

namespace korva {

// One listed multiple-diffraction event with its pass, in the units a user reads: what the
// library interface hands out (api::Event). Values are those of the single-precision record.
struct ListedEvent {
  int wavelength_pass = 1;         // 1: K-alpha1 or the synchrotron line, 2: K-alpha2
  double wavelength = 0;           // Angstrom
  std::array<int, 3> secondary{};  // h'
  double F_secondary = 0;          // |F'|
  double phase_secondary = 0;      // radians
  double theta_secondary = 0;      // Bragg angle of h', degrees
  std::array<int, 3> coupling{};   // h'' = h - h'
  double F_coupling = 0;           // |F''|
  double phase_coupling = 0;       // radians
  double theta_coupling = 0;       // degrees
  // Peak intensities (counts per second, the report's columns "Ikorva" and "Iaufhe"): the gain
  // fed into the primary direction through h' and h'', and the loss taken out of the primary
  // beam by h'; and the same integrated over psi (counts per second times degrees).
  double gain = 0, loss = 0;
  double polarisation = 0;         // polarisation factor p12 of the pair
  // The polarisation factor of the gain (detour) path per channel, incident -> outgoing
  // (|M_ab|^2 of the path's transfer matrix, whatever the beam), and the sum of the channels
  // the set-up sees (its incident weights, analyser or channel): for the deck's own beam equal
  // to `polarisation`. Filled by the interface from the event's geometry (not printed).
  double gain_sigma_sigma = 0, gain_sigma_pi = 0, gain_pi_sigma = 0, gain_pi_pi = 0;
  double channel_sum = 0;
  double absorption = 0;           // abs* as the report prints it: 1 / sqrt(A' A'')
  int direction = 1;               // 1: entering the sphere at psi+, 2: leaving at psi-
  double width = 0;                // full width at half maximum, degrees
  double beta = 0;                 // half the crossing angle, degrees
  double psi = 0;                  // degrees
  double gain_integrated = 0, loss_integrated = 0;
  int extinction_code = 0;         // 0, 2 (|F'| below 0.001) or 3 (|F''| below 0.001); pass 1 only
  bool in_scan = true;             // psi within the scan's range: the report prints the event
};

// The ListedEvent member a column shows.
using EventMember = std::variant<int ListedEvent::*, double ListedEvent::*, std::array<int, 3> ListedEvent::*,
                                 bool ListedEvent::*>;

// One column of the listed event.
struct EventColumn {
  const char* name;         // the ListedEvent member, the numpy field, the CSV column (an index
                            // triple: three, name_h, name_k, name_l)
  const char* unit;         // "" for none
  const char* description;  // one line, for the docs and the help
  EventMember member;
  // The column's value in the ListedEvent, from the record (none for the columns of the pass,
  // of the scan and of the polarisation set-up: wavelength_pass, wavelength, in_scan and the
  // channels).
  void (*take)(const EventRecord& record, ListedEvent& event);
  // The report's event line: the layout of the column's heading and of its value, and its
  // values from the record (single precision, as printed). "" and none: not printed.
  const char* heading;
  const char* format;
  void (*print)(const EventRecord& record, std::vector<textio::Value>& values);
};

// Every column, in the order of the report's line, of numpy's fields and of the CSV's columns.
std::span<const EventColumn> event_columns();

// The listed event of a record of pass `wavelength_pass` at `wavelength` (Angstrom).
ListedEvent listed_event(const EventRecord& record, int wavelength_pass, double wavelength, bool in_scan);

// The report's heading of the event list and the layout of one event line (textio layouts).
const std::string& event_heading_layout();
const std::string& event_line_layout();
// The values of one event line, in the order of event_line_layout().
std::vector<textio::Value> event_line_values(const EventRecord& record);

// The events as CSV: a header of the column names, one line per event; numbers in the shortest
// text that reads back the same value (a value held in single precision: the same float), in_scan
// as 1 or 0.
std::string events_csv(std::span<const ListedEvent> events);

}  // namespace korva

// The listed event's columns: one table for the report's event lines, the interface's events,
// their numpy fields and their CSV.
#include "report/event_columns.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "crystal/angles.h"
#include "engine/event_peak.h"

namespace korva {

namespace {

using Values = std::vector<textio::Value>;
using L = ListedEvent;
using R = EventRecord;

// Degrees in -180..180 of a structure-factor phase (radians, up to 2 pi), as the report prints it.
float phase_degrees(float phase) {
  // At most one turn is taken off, which is enough for phases up to 2 pi: 4.712389 rad is 270
  // degrees and becomes -90, while exactly 180 stays 180.
  float deg = phase * kDegreesPerRadianF;
  return deg > 180 ? deg - 360 : deg;
}

void print_index(const std::array<int, 3>& hkl, Values& v) {
  // Adds three separate values, one for each field of the column's 3I4.
  for (int i : hkl) v.emplace_back(static_cast<std::int32_t>(i));
}

// The table: a new column is one entry here (with its member in ListedEvent and, when the engine
// computes it, its field in EventRecord).
const EventColumn kColumns[] = {
    {"wavelength_pass", "", "wavelength pass: 1 K-alpha1 or the synchrotron line, 2 K-alpha2",
     &L::wavelength_pass, nullptr, "", "", nullptr},
    {"wavelength", "Angstrom", "wavelength of the pass", &L::wavelength, nullptr, "", "", nullptr},
    {"secondary", "", "indices of the secondary reflection h'", &L::secondary,
     [](const R& r, L& e) { e.secondary = r.secondary; }, R"(3X, "H", 3X, "K", 3X, "L")", "3I4",
     [](const R& r, Values& v) { print_index(r.secondary, v); }},
    {"F_secondary", "", "structure factor modulus |F'|", &L::F_secondary,
     [](const R& r, L& e) { e.F_secondary = r.F_secondary; }, R"(6X, "F")", "F8.2",
     [](const R& r, Values& v) { v.emplace_back(r.F_secondary); }},
    {"phase_secondary", "rad", "phase of F' (the report: degrees, -180 to 180)", &L::phase_secondary,
     [](const R& r, L& e) { e.phase_secondary = r.phase_secondary_rad; }, R"(5X, "phi")", "F7.1",
     [](const R& r, Values& v) { v.emplace_back(phase_degrees(r.phase_secondary_rad)); }},
    {"theta_secondary", "deg", "Bragg angle of h'", &L::theta_secondary,
     [](const R& r, L& e) { e.theta_secondary = r.theta_secondary_rad * kDegreesPerRadianExact; }, R"(2X, "THETA")",
     "F7.2", [](const R& r, Values& v) { v.emplace_back(r.theta_secondary_rad * kDegreesPerRadianF); }},
    {"coupling", "", "indices of the coupling reflection h'' = h - h'", &L::coupling,
     [](const R& r, L& e) { e.coupling = r.coupling; }, R"(3X, "H", 3X, "K", 3X, "L")", "3I4",
     [](const R& r, Values& v) { print_index(r.coupling, v); }},
    {"F_coupling", "", "structure factor modulus |F''|", &L::F_coupling,
     [](const R& r, L& e) { e.F_coupling = r.F_coupling; }, R"(6X, "F")", "F8.2",
     [](const R& r, Values& v) { v.emplace_back(r.F_coupling); }},
    {"phase_coupling", "rad", "phase of F'' (the report: degrees, -180 to 180)", &L::phase_coupling,
     [](const R& r, L& e) { e.phase_coupling = r.phase_coupling_rad; }, R"(5X, "phi")", "F7.1",
     [](const R& r, Values& v) { v.emplace_back(phase_degrees(r.phase_coupling_rad)); }},
    {"theta_coupling", "deg", "Bragg angle of h''", &L::theta_coupling,
     [](const R& r, L& e) { e.theta_coupling = r.theta_coupling_rad * kDegreesPerRadianExact; }, R"(2X, "THETA")",
     "F7.2", [](const R& r, Values& v) { v.emplace_back(r.theta_coupling_rad * kDegreesPerRadianF); }},
    {"gain", "counts/s", "peak gain fed into the primary direction through h' and h'' (Ikorva)", &L::gain,
     [](const R& r, L& e) { e.gain = event_peak(r.gain_integrated, r.fwhm_deg); }, R"(6X, "Ikorva")", "F12.2",
     [](const R& r, Values& v) { v.emplace_back(event_peak(r.gain_integrated, r.fwhm_deg)); }},
    {"loss", "counts/s", "peak loss taken out of the primary beam by h' (Iaufhe)", &L::loss,
     [](const R& r, L& e) { e.loss = event_peak(r.loss_integrated, r.fwhm_deg); }, R"(6X, "Iaufhe")", "F12.2",
     [](const R& r, Values& v) { v.emplace_back(event_peak(r.loss_integrated, r.fwhm_deg)); }},
    {"polarisation", "", "polarisation factor p12 of the pair", &L::polarisation,
     [](const R& r, L& e) { e.polarisation = r.polarisation; }, R"(3X, "p12")", "F6.2",
     [](const R& r, Values& v) { v.emplace_back(r.polarisation); }},
    {"gain_sigma_sigma", "", "gain path's polarisation factor, sigma -> sigma'", &L::gain_sigma_sigma, nullptr, "",
     "", nullptr},
    {"gain_sigma_pi", "", "gain path's polarisation factor, sigma -> pi'", &L::gain_sigma_pi, nullptr, "", "",
     nullptr},
    {"gain_pi_sigma", "", "gain path's polarisation factor, pi -> sigma'", &L::gain_pi_sigma, nullptr, "", "",
     nullptr},
    {"gain_pi_pi", "", "gain path's polarisation factor, pi -> pi'", &L::gain_pi_pi, nullptr, "", "", nullptr},
    {"channel_sum", "", "the channels the set-up sees, summed (the deck's beam: p12)", &L::channel_sum, nullptr, "",
     "", nullptr},
    {"absorption", "", "abs*: 1 / sqrt(A' A'') of the absorption factors of h' and h''", &L::absorption,
     [](const R& r, L& e) { e.absorption = 1 / r.absorption_root; }, R"(1X, " abs*")", "F6.2",
     [](const R& r, Values& v) { v.emplace_back(1 / r.absorption_root); }},
    {"direction", "", "1: entering the Ewald sphere at psi+ (i-o), 2: leaving it at psi- (o-i)", &L::direction,
     [](const R& r, L& e) { e.direction = r.direction; }, "5X", "A5",
     [](const R& r, Values& v) { v.emplace_back(r.direction <= 1 ? "i-o" : "o-i"); }},
    {"width", "deg", "full width at half maximum in psi", &L::width, [](const R& r, L& e) { e.width = r.fwhm_deg; },
     R"(2X, "FWHM")", "F6.3", [](const R& r, Values& v) { v.emplace_back(r.fwhm_deg); }},
    {"beta", "deg", "half the angle between the pair's two crossings", &L::beta,
     [](const R& r, L& e) { e.beta = r.beta_deg; }, R"(4X, "BETA")", "F8.2",
     [](const R& r, Values& v) { v.emplace_back(r.beta_deg); }},
    {"psi", "deg", "psi of the event", &L::psi, [](const R& r, L& e) { e.psi = r.psi_deg; }, R"(4X, " PSI")", "F9.3",
     [](const R& r, Values& v) { v.emplace_back(r.psi_deg); }},
    {"gain_integrated", "counts/s deg", "gain integrated over psi (N_b^2 Ikorva)", &L::gain_integrated,
     [](const R& r, L& e) { e.gain_integrated = r.gain_integrated; }, "", "", nullptr},
    {"loss_integrated", "counts/s deg", "loss integrated over psi (N_b^2 Iaufhe)", &L::loss_integrated,
     [](const R& r, L& e) { e.loss_integrated = r.loss_integrated; }, "", "", nullptr},
    {"extinction_code", "", "0, 2 (|F'| below 0.001) or 3 (|F''| below 0.001); first pass only",
     &L::extinction_code, [](const R& r, L& e) { e.extinction_code = r.extinction_code; }, "", "", nullptr},
    {"in_scan", "", "psi within the scan's range: the report prints the event", &L::in_scan, nullptr, "", "",
     nullptr},
};

// The layouts of the columns printed, joined by commas.
std::string joined(const char* EventColumn::*part) {
  // `part` selects which text of the column is joined, heading or format, so both layouts come
  // from the same table in the same order.
  std::string layout;
  for (const EventColumn& c : kColumns) {
    // An empty text marks a column that is not printed. An entry must fill heading, format and
    // print together or leave out all three: event_line_values goes by print alone, so a mismatch
    // would move the later values into the wrong fields.
    if (*(c.*part) == '\0') continue;
    // Tests the text built so far and not the position in the table, because the first entries are
    // not printed and would otherwise leave a comma at the front.
    if (!layout.empty()) layout += ", ";
    layout += c.*part;
  }
  return layout;
}

// The shortest text that reads back as the same value: as the same float for a value held in
// single precision (0.5612, not the 0.5612000226974487 of its double), else as the same double.
void put_number(std::string& out, double v) {
  char text[32];
  const auto single = static_cast<float>(v);
  // A value counts as single precision when the trip through float changes nothing. The double 0.1
  // fails, since its nearest float widens to about 0.100000001, and is written as a double; 0.5
  // passes. Infinities and NaN go to the double branch.
  const bool is_single = std::isfinite(v) && static_cast<double>(single) == v;
  // to_chars writes no closing null, so the end pointer is kept and marks how much to append. The
  // shortest form of a double needs at most 24 characters, so 32 bytes suffice and the error code
  // is not looked at.
  const auto end = is_single ? std::to_chars(text, text + sizeof text, single).ptr
                             : std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

void put_csv_value(std::string& out, const ListedEvent& e, const EventMember& member) {
  // The type of the member pointer held in the variant decides how the value is written, so a
  // column needs no formatting code of its own. The choice is made at compile time for each
  // alternative.
  std::visit(
      [&](auto m) {
        using T = std::remove_cvref_t<decltype(e.*m)>;
        if constexpr (std::is_same_v<T, bool>) {
          out += e.*m ? '1' : '0';
        } else if constexpr (std::is_same_v<T, int>) {
          out += std::to_string(e.*m);
        } else if constexpr (std::is_same_v<T, double>) {
          put_number(out, e.*m);
        } else {
          // What is left here is the index triple. It fills three CSV fields, (1, -2, 3) becoming
          // 1,-2,3, to match the three names that events_csv puts in the header. A new type in
          // EventMember needs its own branch above.
          for (std::size_t i = 0; i < 3; ++i) out += (i > 0 ? "," : "") + std::to_string((e.*m)[i]);
        }
      },
      member);
}

}  // namespace

// The span points at the static table, so it stays valid for the whole run and its elements are
// not copied.
std::span<const EventColumn> event_columns() { return kColumns; }

ListedEvent listed_event(const EventRecord& record, int wavelength_pass, double wavelength, bool in_scan) {
  ListedEvent e;
  e.wavelength_pass = wavelength_pass;
  e.wavelength = wavelength;
  e.in_scan = in_scan;
  // The pass, wavelength and scan flag are set above because a record does not hold them. The four
  // gain channels and channel_sum have no take function either and leave here with their default
  // of 0.
  for (const EventColumn& c : kColumns)
    if (c.take != nullptr) c.take(record, e);
  return e;
}

const std::string& event_heading_layout() {
  // Joined once, on the first call, and kept for the rest of the run, so the returned reference
  // stays valid.
  static const std::string layout = joined(&EventColumn::heading);
  return layout;
}

const std::string& event_line_layout() {
  // Built from the same entries as the heading, which keeps each heading above its value; the
  // widths of the two texts must still be matched by hand in the table.
  static const std::string layout = joined(&EventColumn::format);
  return layout;
}

std::vector<textio::Value> event_line_values(const EventRecord& record) {
  // The values are taken from the record and not from a ListedEvent, because the two differ: print
  // gives phases in degrees and converts angles with the single-precision constant, while take
  // keeps phases in radians and uses the exact constant. One record gives 20 values, two index
  // triples and 14 single ones.
  Values values;
  for (const EventColumn& c : kColumns)
    if (c.print != nullptr) c.print(record, values);
  return values;
}

std::string events_csv(std::span<const ListedEvent> events) {
  std::string out;
  for (const EventColumn& c : kColumns) {
    if (!out.empty()) out += ',';
    // A triple needs three names here because put_csv_value writes three fields for it; secondary
    // becomes secondary_h, secondary_k and secondary_l. Both places must change together, or the
    // header no longer lines up with the data.
    if (std::holds_alternative<std::array<int, 3> ListedEvent::*>(c.member))
      out += std::string(c.name) + "_h," + c.name + "_k," + c.name + "_l";
    else
      out += c.name;
  }
  out += '\n';
  // Events outside the scan are written too, with in_scan as 0. An empty list leaves just the
  // header line.
  for (const ListedEvent& e : events) {
    // A flag for each line is needed, since `out` already holds the header and can no longer show
    // whether a field is the first.
    bool first = true;
    for (const EventColumn& c : kColumns) {
      if (!first) out += ',';
      first = false;
      put_csv_value(out, e, c.member);
    }
    out += '\n';
  }
  return out;
}

}  // namespace korva

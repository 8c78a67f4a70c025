// The run driver: one call is one complete run for one input deck.
#include "run/korva.h"

#include <cmath>
#include <new>
#include <string_view>

#include "crystal/absorption.h"
#include "crystal/extinction.h"
#include "crystal/lattice.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "engine/engine.h"
#include "run/deck.h"
#include "run/intensity_data.h"
#include "run/radiation.h"
#include "run/rounding.h"
#include "run/zeit.h"
#include "textio/read.h"
#include "textio/write.h"

namespace korva {

namespace {

constexpr std::size_t kNameWidth = 72;
// Most scan steps the scan arrays are sized for; more are reported like a failed
// allocation.
constexpr double kMaxSteps = 1.0e8;
constexpr float kNoMeasurement = 1.0e20f;  // aintm of a step without a measured value

// Where a run reads and writes.
struct RunUnits {
  textio::UnitTable& table;
  textio::InputSource& deck;
  textio::OutputUnit& out;
};

void write_banner(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(30X, "****  KORVA-99  ****", /, 22X, "KORVA-99 development team", /)");
  textio::write(out, layout, {});
}

// aint (0) and aintm (1.0E20) over steps 0..nstep. A psi range that ends before it starts
// is not rejected: its scan has no steps (nstep < 0, empty arrays).
bool size_scan_arrays(intensity_data& d, textio::OutputUnit& out) {
  const float steps = (d.psie - d.psia) * d.zsw;
  bool sized = std::isfinite(steps) && std::round(steps) <= kMaxSteps;
  if (sized) {
    d.nstep = nearest_int_saturated(steps);
    const std::size_t size = d.nstep >= 0 ? static_cast<std::size_t>(d.nstep) + 1 : 0;
    try {
      d.aint.assign(size, 0.0f);
      d.aintm.assign(size, kNoMeasurement);
    } catch (const std::bad_alloc&) {
      sized = false;
    }
  }
  if (sized) return true;
  static const textio::Layout layout(
      R"(/, /, " Dynamical array allocation failed", /,)"
      R"( " Number of steps = (psie - psia)*zsw is to large", /,)"
      R"( " Please reduce the number of steps in your input file!")");
  textio::write(out, layout, {});
  return false;
}

// The name left-aligned in place (leading blanks removed, blanks appended).
void left_align(std::string& name) {
  const auto first = name.find_first_not_of(' ');
  const std::size_t width = name.size();
  name = first == std::string::npos ? std::string() : name.substr(first);
  name.resize(width, ' ');
}

// The calculated-scan name: beside the PostScript page without a measured scan, beside
// the measured scan otherwise (its extension replaced by ".cal").
std::string calculated_scan_name(intensity_data& d) {
  const bool beside_page = textio::trim_right(d.dname2).empty();
  std::string& base = beside_page ? d.dname1 : d.dname2;
  const std::size_t cut = beside_page ? 3 : 4;  // "ps" or "dat" and its point
  left_align(base);
  const std::size_t n = textio::trim_right(base).size();
  return textio::fixed_text(base.substr(0, n > cut ? n - cut : 0) + ".cal", kNameWidth);
}

template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

void release_arrays(intensity_data& d) {
  release(d.fnr);
  release(d.afact);
  release(d.xa);
  release(d.bt);
  release(d.atn);
  release(d.formfa);
  release(d.fjs);
  release(d.fj2s);
  release(d.anz);
  release(d.nor);
  release(d.ff);
  release(d.fc_a);
  release(d.fc_b);
  release(d.fc_f);
  release(d.extab);
  release(d.aint);
  release(d.aintm);
  release(d.psilam);
}

// Phases 1 to 15 up to the release of the arrays; returns at the first early exit.
void run_phases(intensity_data& d, RunUnits& u, std::string& dname2, std::string& calname,
                std::string& dname1, const Clocks& clocks, const RunOptions& options) {
  chuk1(d);
  write_banner(u.out);
  zeit(d, u.out, clocks);

  // dname1 holds a marker until item 2 has been read, so that the caller's name is
  // replaced only by a name that was read.
  d.dname1.assign(kNameWidth, '\0');
  const bool read = read_deck_items_1_to_10(d, u.deck, u.table, u.out, options);
  if (d.dname1.find('\0') == std::string::npos)
    dname1 = d.dname1;
  else
    d.dname1 = blanks(kNameWidth);
  if (!read) return;
  dname2 = blanks(kNameWidth);
  const bool read12 = read_deck_items_11_12(d, u.deck, u.out);
  dname2 = d.dname2;
  if (!read12) return;

  if (!size_scan_arrays(d, u.out)) return;
  if (!primary_setup(d, u.out)) return;

  write_lattice_block(d, u.out);
  write_scattering_block(d, u.out);
  write_atom_block(d, u.out);
  absorption_block(d, u.out);
  // Measured scan and scale factor: still to be built.

  if (!run_engine(d, u.out, clocks, EngineOptions{options.threads})) return;

  // Scan statistics: still to be built.
  calname = calculated_scan_name(d);  // the calculated-scan file itself: still to be built
  dname1 = d.dname1;
  dname2 = d.dname2;
  // Event-count summary and plot page: still to be built.

  zeit(d, u.out, clocks);
}

}  // namespace

int korva(textio::UnitTable& units, std::string& dname2, std::string& calname,
          std::string& dname1, const Clocks& clocks, const RunOptions& options) {
  textio::OutputUnit* out = units.output(16);
  if (out == nullptr) return textio::kReadError;  // no print output to report to
  textio::InputSource* deck = units.input(15);
  std::istringstream nothing;
  textio::StreamSource empty_deck(nothing);
  RunUnits u{units, deck != nullptr ? *deck : empty_deck, *out};

  intensity_data d;  // fresh for every run: nothing is carried over from an earlier one
  run_phases(d, u, dname2, calname, dname1, clocks, options);
  release_arrays(d);
  return d.ios;
}

}  // namespace korva

// Choice of the measured-scan reader and the bookkeeping common to all readers.
#include <algorithm>
#include <cmath>
#include <map>

#include "scans/scan_steps.h"
#include "textio/read.h"

namespace korva::scans {

std::string scanext(std::string_view dname2) {
  const std::string_view name = textio::trim_right(dname2);
  // No dot is looked for: "scan.obs" and "xobs" both give "obs".
  return std::string(name.size() > 3 ? name.substr(name.size() - 3) : name);
}

ScanChoice choose_scan_reader(std::int32_t radkind, std::string_view dname2) {
  ScanChoice c;
  // Both synchrotron kinds are measured at the synchrotron diffractometer.
  c.reader = radkind == 0 ? ScanReader::Cad4 : radkind == 1 || radkind == 2 ? ScanReader::Hasylab : ScanReader::None;
  // The comparison is case-sensitive, so "OBS" goes to the block layouts; there a radiation kind
  // without a reader gets Cad4.
  if (scanext(dname2) == "obs")
    c.format = ScanFormat::Observed;
  else
    c.format = c.reader == ScanReader::Hasylab ? ScanFormat::Hasylab : ScanFormat::Cad4;
  return c;
}

ScanReading start_reading(const ScanSetup& setup, ScanChoice choice) {
  ScanReading r;
  r.choice = choice;
  r.file = std::string(textio::trim_right(setup.dname2));
  // A grid with negative nstep gives an empty array, and store_step then refuses every point.
  r.aintm.assign(setup.grid.size(), kNoValue);
  return r;
}

ScanReading start_file_reading(const ScanSetup& setup, ScanFormat format) {
  // Unlike choose_scan_reader, any kind other than 0 counts as Hasylab here, never None.
  return start_reading(setup, {setup.radkind == 0 ? ScanReader::Cad4 : ScanReader::Hasylab, format});
}

ScanReading unusable_reading(const ScanSetup& setup, ScanFormat format, const std::string& error) {
  ScanReading r = start_file_reading(setup, format);
  r.error = error;
  return r;
}

// With psia 10 and zsw 2, psi 11.3 gives 2.6 and lands on step 3. A false return leaves the
// reading untouched.
bool store_step(ScanReading& r, const ScanGrid& grid, float psi, float value) {
  if (!grid.in_range(psi) || !std::isfinite(value)) return false;
  const std::int32_t i = step_of_psi(grid, psi);
  // The range test uses psie but the array length comes from nstep, so the rounded index needs its
  // own check.
  if (i < 0 || static_cast<std::size_t>(i) >= r.aintm.size()) return false;
  r.aintm[static_cast<std::size_t>(i)] = value;
  r.Iminobs = std::min(r.Iminobs, value);
  return true;
}

bool store_step(ScanReading& r, const ScanGrid& grid, float psi, float value, float exposure) {
  if (!store_step(r, grid, psi, value)) return false;
  r.exposure.resize(r.aintm.size(), 0.0f);
  r.exposure[static_cast<std::size_t>(step_of_psi(grid, psi))] = exposure;
  return true;
}

std::optional<std::array<std::int32_t, 3>> scanned_reflection(const ScanReading& r, const ScanSetup& setup) {
  std::map<std::array<std::int32_t, 3>, int> records;
  for (const ReferenceReflection& e : r.reflections)
    if (e.h != setup.h || e.k != setup.k || e.l != setup.l) ++records[{e.h, e.k, e.l}];
  std::optional<std::array<std::int32_t, 3>> most;
  int count = 2;  // fewer records are references, not a scan
  for (const auto& [hkl, n] : records)
    if (n > count) most = hkl, count = n;
  return most;
}

bool add_warning(ScanReading& r, std::int32_t line, ScanProblem problem, std::int32_t value) {
  if (r.warnings.size() >= kMostWarnings) {
    ++r.unlisted_warnings;
    return false;
  }
  r.warnings.push_back({line, problem, value, r.reflections.size(), {}, {}});
  return true;
}

void finish_reading(ScanReading& r, bool any_step) {
  if (any_step) return;
  r.missing_scan = true;
  r.havescan = 0;
}

}  // namespace korva::scans

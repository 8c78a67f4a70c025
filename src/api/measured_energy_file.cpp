// A measured energy scan from a SPEC or NeXus file (FILE#SELECTOR) or from two columns: the
// energy column chosen by name, a counter, and the points within the calculated energies.
#include "api/measured_energy_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "scans/measured_scan_choice.h"
#include "scans/nexus_scan.h"
#include "scans/scan_grid.h"
#include "scans/scan_reading.h"
#include "scans/scan_source.h"
#include "scans/spec_scan.h"
#include "textio/units.h"

namespace korva::api {

namespace {

// The readers put points onto a grid of steps (the psi grid of a psi scan), here of energy.
constexpr double kGridStepKev = 1e-6;         // 1 meV
constexpr std::int32_t kMostGridSteps = 4'000'000;  // 32 MB of step values and exposures
constexpr double kWidening = 0.1;             // of the calculated range, on either side

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The energy grid from..to (in the unit of the column: keV, or eV with unit 1000).
scans::ScanGrid energy_grid(double kev_from, double kev_to, double unit) {
  const double widen = kWidening * (kev_to - kev_from);
  const double from = std::max(kev_from - widen, 0.5 * kev_from) * unit;
  const double to = (kev_to + widen) * unit;
  const double step = std::max(kGridStepKev * unit, (to - from) / kMostGridSteps);
  scans::ScanGrid g;
  g.psia = static_cast<float>(from);
  g.zsw = static_cast<float>(1 / step);
  g.nstep = static_cast<std::int32_t>(std::floor((to - from) / step));
  g.psie = g.psi_of_step(g.nstep);
  return g;
}

scans::ScanReading read_on_grid(const scans::ScanName& n, const scans::ScanContent content, const scans::ScanGrid& grid,
                                const std::string& selector) {
  scans::ScanSetup setup;
  setup.radkind = 1;
  setup.dname2 = n.file;
  setup.grid = grid;
  setup.selector = selector;
  if (content == scans::ScanContent::Hdf5) return scans::read_nexus_scan(setup, n.file);
  std::ifstream in(n.file, std::ios::binary);
  if (!in) {
    scans::ScanReading r;
    r.error = "cannot be opened";
    return r;
  }
  textio::StreamSource source(in);
  return scans::read_spec_scan(setup, source);
}

bool any_value(const scans::ScanReading& r) {
  return std::any_of(r.aintm.begin(), r.aintm.end(), [](float v) { return v != scans::kNoValue; });
}

// The selector with axis= set to the energy column (the user's own axis= is kept).
std::string with_axis(const std::string& selector, const std::string& axis) {
  const std::string target = selector.substr(0, selector.find(','));
  const std::string rest = selector.size() > target.size() ? selector.substr(target.size()) : "";
  return target + ",axis=" + axis + rest;
}

// The reading of the first energy column the file has, on the keV grid or else the eV grid.
struct GridReading {
  scans::ScanReading reading;
  scans::ScanGrid grid;
  double unit = 1;  // 1: keV, 1000: eV
  std::string column;
};

std::optional<GridReading> read_energy_column(const scans::ScanName& n, scans::ScanContent content, double kev_from,
                                              double kev_to, std::string& error) {
  const scans::ScanSelector given = scans::parse_scan_selector(n.selector, {});
  if (!given.error.empty()) {
    error = given.error;
    return std::nullopt;
  }
  std::vector<std::string> columns;
  if (!given.columns.axis.empty()) columns.push_back(given.columns.axis);
  else
    for (const char* c : kEnergyColumns) columns.emplace_back(c);
  std::string missing;   // the reader's message on the first column the file lacks
  std::size_t found = 0;  // columns the file has
  for (const std::string& column : columns) {
    const std::string selector = given.columns.axis.empty() ? with_axis(n.selector, column) : n.selector;
    for (double unit : {1.0, 1000.0}) {
      GridReading g{{}, energy_grid(kev_from, kev_to, unit), unit, column};
      g.reading = read_on_grid(n, content, g.grid, selector);
      if (!g.reading.error.empty()) {
        const std::string lacks = "\"" + column + "\" for the psi axis";
        const std::size_t at = g.reading.error.find(lacks);
        if (at == std::string::npos) {
          error = g.reading.error;
          return std::nullopt;
        }
        if (missing.empty()) missing = g.reading.error.substr(0, at) + "\"" + column + "\" for the energy";
        break;  // the next column
      }
      if (unit > 1) ++found;
      if (any_value(g.reading)) return g;
    }
  }
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "\"" : ", \"") + c + "\"";
  if (found == 0) {
    error = missing + (columns.size() > 1 ? " (nor " + names.substr(names.find(',') + 2) + ")" : std::string()) +
            "; name the energy column with axis=NAME after '#' (FILE#SCAN,axis=NAME)";
    return std::nullopt;
  }
  error = "no point of an energy column (" + names + ") lies within " + number(kev_from) + " .. " + number(kev_to) +
          " keV (a tenth of the range wider on either side), in keV or in eV; name the energy column with axis=NAME "
          "after '#' (FILE#SCAN,axis=NAME) and check that the file's energies are those of the calculated scan";
  return std::nullopt;
}

}  // namespace

MeasuredEnergyScan read_measured_energy_file(const std::string& name, double kev_from, double kev_to,
                                             std::string& error) {
  const scans::ScanName n = scans::split_scan_name(name);
  if (const std::string why = scans::scan_file_problem(n.file); !why.empty()) {
    error = n.file + ": " + why;
    return {};
  }
  std::error_code ec;
  if (!std::filesystem::exists(n.file, ec)) {
    error = n.file + ": cannot be opened (no such file)";
    return {};
  }
  const scans::ScanContent content = scans::sniff_scan_file(n.file);
  if (content == scans::ScanContent::Other) {
    if (!n.selector.empty() && n.file != name) {
      error = name + ": '#" + n.selector + "' selects a scan of a SPEC or NeXus file; " + n.file + " is neither";
      return {};
    }
    return read_measured_energy_scan(name, error);
  }
  if (content == scans::ScanContent::Hdf5 && !scans::nexus_supported()) {
    error = n.file + ": a NeXus (HDF5) file, which this build cannot read (it was built without HDF5)";
    return {};
  }
  std::string why;
  const std::optional<GridReading> g = read_energy_column(n, content, kev_from, kev_to, why);
  if (!g) {
    error = n.file + ": " + why;
    return {};
  }
  MeasuredEnergyScan m;
  for (std::size_t i = 0; i < g->reading.aintm.size(); ++i) {
    if (g->reading.aintm[i] == scans::kNoValue) continue;
    m.kev.push_back(double(g->grid.psi_of_step(static_cast<std::int32_t>(i))) / g->unit);
    m.intensity.push_back(g->reading.aintm[i]);
  }
  if (m.kev.size() < 4)
    error = name + ": " + std::to_string(m.kev.size()) + " points of the energy column \"" + g->column +
            "\" within the calculated energies; expected at least 4";
  return m;
}

}  // namespace korva::api

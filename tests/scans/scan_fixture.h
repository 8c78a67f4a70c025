// Test support for the measured-scan readers: stand-in crystal routines, run values, text sources.
#pragma once
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "scans/reading_completion.h"
#include "scans/reference_estimate.h"
#include "scans/scan_reading.h"
#include "textio/units.h"

namespace korva::testing {

// Lines of a text as a read source.
struct TextLines {
  std::istringstream stream;
  textio::StreamSource source;
  explicit TextLines(const std::string& text) : stream(text), source(stream) {}
};

// Lines of a file of tests/scans/data as a read source.
struct DataFile {
  std::ifstream stream;
  textio::StreamSource source;
  explicit DataFile(const std::string& name)
      : stream(std::string(KORVA_SOURCE_DIR) + "/tests/scans/data/" + name), source(stream) {}
};

inline std::string data_path(const std::string& name) {
  return std::string(KORVA_SOURCE_DIR) + "/tests/scans/data/" + name;
}

// |F| = 10 for every reflection except those listed; extinction 1; A* = 2.
struct FakeCrystal {
  std::map<std::tuple<int, int, int>, float> f;
  scans::CrystalFunctions functions() const {
    scans::CrystalFunctions fn;
    auto table = f;
    fn.structure_factor_modulus = [table](int h, int k, int l, float) {
      auto it = table.find({h, k, l});
      return it == table.end() ? 10.0f : it->second;
    };
    fn.primary_extinction = [](float, float) { return 1.0f; };
    fn.sphere_absorption = [](float, float, float) { return 2.0f; };
    return fn;
  }
};

// Silicon-like run values (cm, micrometres, degrees).
inline scans::ReferenceConstants reference_constants() {
  scans::ReferenceConstants c;
  c.alam1 = 0.5612f;
  c.relam = 1000.0f / 160.08f * 0.5612f * 2.817938f;
  c.rkugel = 84.0e-4f;
  c.radius = 84.0f;
  c.tblock = 4.0f / 3.0f * 84.0f * 1.0e-4f;
  c.eta = 0.0f;
  c.xsect = 3.1415927f * c.rkugel * c.rkugel;
  c.muer = 1.0f;
  c.cos2thm = 0.986f;
  return c;
}

// A reading completed with the fixture's constants and the fake crystal (estimates, background).
inline scans::ScanReading completed(scans::ScanReading r) {
  scans::complete_reading(r, reference_constants(), FakeCrystal{}.functions());
  return r;
}

inline scans::ScanSetup scan_setup(int radkind, const std::string& dname2, int h, int k, int l, float psia,
                                   float psie, float zsw, int nstep) {
  scans::ScanSetup s;
  s.radkind = radkind;
  s.dname2 = dname2;
  s.dname2.resize(72, ' ');
  s.h = h;
  s.k = k;
  s.l = l;
  s.grid = {psia, psie, zsw, nstep};
  s.tubeconst = 13.95f;
  return s;
}

}  // namespace korva::testing

// The run-state record: the typed parts of one run, each defined by the layer that computes it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/lattice.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"
#include "engine/azimuth_frame.h"
#include "engine/beam.h"
#include "engine/engine.h"
#include "engine/primary.h"
#include "engine/psi_scan.h"
#include "engine/sample.h"
#include "report/pass_report.h"
#include "run/run_status.h"
#include "run/time_lines.h"
#include "scans/scan_reading.h"
#include "scans/scan_orientation.h"

namespace korva {

// Texts of fixed width, blank-padded.
inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

inline constexpr float kNoMeasurement = 1.0e20f;  // aintm of a step without a measured value

// The state of one run, created fresh by each run and passed by reference.
// Array indices are 0-based in code; table numbers (`fnr`) keep the deck's 1-based values.
struct RunState {
  // Texts of the deck.
  std::string title = blanks(80);
  std::string page_name = blanks(72);      // the PostScript page's file (item 2)
  std::string measured_scan = blanks(72);  // the measured scan's file (item 12), longer names whole

  // Counts of deck item 7 as read (the atom count before the centring copies).
  std::int32_t na = 0, nf = 0;

  // The crystal.
  Cell cell;
  CellMetric metric;
  Symmetry symmetry;
  AtomSites atoms;
  ScatteringTables tables;
  float f000 = 0;

  // The experiment.
  Beam beam;
  Sample sample;
  PsiScan scan;
  PrimaryReflection primary;
  std::optional<std::array<float, 9>> ub;  // orientation matrix ub1..ub9, when read
  AzimuthChoice azimuth;  // item 10's words: the azimuth reference, psi sense and offset
  bool xraylib_dispersion = false;  // item 4 asks for f', f'' and absorption from xraylib
  std::optional<double> dispersion_at;  // item 4: the wavelength (Angstrom) of item 8's f', f''
  // Item 6 with the word "relative": drumin is this fraction of the strongest event within the
  // psi range, found by the run before its passes (scan.drumin is 0 until then).
  std::optional<float> drumin_fraction;

  // Scan arrays, steps 0..nstep.
  std::vector<float> aint;   // calculated scan
  std::vector<float> aintm;  // measured scan; kNoMeasurement marks a step without a value
  // What the file tells of the counting statistics of aintm (a step holds aintm x exposure
  // counts; empty when the file does not tell), and where it comes from; the reflection a file
  // scans when none of its steps is of the primary.
  std::vector<float> exposure;
  std::string exposure_source;
  std::optional<std::array<std::int32_t, 3>> scanned_reflection;
  float subtracted_background = 0;  // counts per second taken off every value of aintm (tube scans)
  // The measured scan as its file gives it (points, raw references, warnings), when one was read.
  std::optional<scans::ScanReading> measured_reading;
  std::optional<scans::ScanOrientation> measured_orientation;  // what the scan file records, if anything
  bool azimuth_from_file = false;  // azimuth is the measured-scan file's instrument frame

  // Results of the passes, and the measured primary intensity they are shown with.
  EngineResults engine;
  MeasuredPrimary measured;

  // How the run goes: the status of the last deck read or file opening, what the run found
  // (errors and warnings, the report has the same lines).
  RunStatus status;
  std::int32_t havescan = 0;  // 1 when a measured-scan file was named
  std::int32_t deck_line = 0;  // deck lines read so far (messages name the line of a value)
  std::string deck_name;  // the deck's file as messages name it; empty for a deck without a file
  TimeLines time_lines;  // when the run began, for its elapsed-time lines
};

}  // namespace korva

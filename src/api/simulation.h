// One simulated psi scan as data: options in, events, scans and figures out.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/diagnostic.h"
#include "api/measured_orientation.h"
#include "api/model.h"
#include "report/event_columns.h"
#include "run/search_limit.h"

namespace korva::api {

// How far a run is; handed to the progress callback.
struct Progress {
  int pass = 1, passes = 1;   // wavelength pass under way
  std::int64_t events = 0;    // events found so far in this pass
  double search = 0;          // share of the event search done, 0..1
  double scan = 0;            // share of the scan accumulation done, 0..1
};

// Returns false to stop the run (it then ends at its next check, status Stopped).
using ProgressCallback = std::function<bool(const Progress&)>;

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Most threads a run may be asked for (each is a thread of the operating system).
inline constexpr int kMaxThreads = 1024;

struct SimulateOptions {
  int threads = 0;                   // 0: every core
  double max_search_triples = kDefaultMaxSearchTriples; // index triples the event search may go through
  bool keep_report = true;           // Simulation::report holds the report text
  // Files are written only when asked: the report at report_path, and with write_files the
  // page (PostScript), the calculated scan (.cal) under the names the deck gives. They are
  // kept in memory while the run goes on and written whole at its end (textio/atomic_file.h):
  // the page and the .cal only when the run finished, the report however it ended; a run that
  // fails, is stopped or is killed leaves the older files of those names byte for byte. No
  // output may replace the deck or the measured scan.
  std::string report_path;
  bool write_files = false;
  bool convert_page = false;         // with write_files: the page also as PDF and PNG (Ghostscript)
  std::string measured;              // FILE[#SELECTOR] read in place of the deck's measured scan
  // The incident polarisation, an analyser or one channel in place of the deck's (texts as
  // `korva --polarisation/--analyser/--channel` take them, run/polarisation_option.h); empty:
  // the deck's (a tube's beam unpolarised, a synchrotron's as its radiation line says).
  std::string polarisation, analyser, channel;
  bool channels = false;             // the report ends with the channels of the listed events
  ProgressCallback progress;         // called often from the calling thread
  const std::atomic<bool>* stop = nullptr;  // a stop from another thread
  // Fixed calendar and monotonic clocks for the report's date and elapsed times (tests);
  // the system's clocks when not set.
  std::function<DateTime()> calendar;
  std::function<double()> seconds;
};

enum class Status {
  Finished,           // the run ended normally
  FinishedWithError,  // the report says why (message)
  Stopped             // stopped by the progress callback or the stop flag; older files stay as they were
};

// One listed multiple-diffraction event (an event of the report's event list): its fields are
// the columns of report/event_columns.h, which also make the report's line, numpy's fields and
// the CSV.
using Event = korva::ListedEvent;

// The primary reflection and the scans in figures.
struct PrimaryFigures {
  std::vector<double> bragg_angle;     // degrees, per pass
  std::vector<double> intensity;       // calculated primary intensity per pass, counts per second
  std::vector<std::int64_t> events_in_turn;  // events of a 360 degree turn per pass
  double psi_offset = 0;               // PsiD from the orientation matrix, degrees
  double primary_scan_level = 0;       // Iprimscan, counts per second
  double calculated_max = 0, calculated_min = 0;  // counts per second
  double measured_max = 0, measured_min = 0;      // counts per second (0 without a measured scan)
  double measured_primary = 0, measured_primary_error = 0;
  int shift_steps = 0;                 // best shift of the measured against the calculated scan
};

struct Simulation {
  Status status = Status::Finished;
  // Everything the run found, in order: the error that ended it (or the stop) and the warnings.
  std::vector<Diagnostic> diagnostics;
  std::string message;          // the texts of the error diagnostics (why the run did not finish), else empty
  // The texts of the warning diagnostics: a cell without the symmetry of the group, f', f''
  // that do not belong to the beam's wavelength.
  std::vector<std::string> warnings;
  // Listed events of every pass (above the listing threshold, psi within 5 degrees of the
  // scan's range), each pass sorted by psi; those with in_scan are the report's event lines.
  std::vector<Event> events;
  std::vector<double> psi;      // degrees, step i at psia + i / steps per degree
  double steps_per_degree = 0;  // of the scan grid (0 without a scan): a shift in steps in degrees
  std::vector<double> calculated;   // counts per second, the values of the .cal file
  std::vector<double> measured;     // counts per second; NaN where the step has no measured value
  bool has_measured = false;        // a measured scan was read
  // Counts behind one unit of each measured value (a step holds measured x exposure counts;
  // seconds for counts per second) where the file tells it (SPEC, NeXus), else empty; and
  // where it comes from ("SPEC column \"Seconds\"").
  std::vector<double> measured_exposure;
  std::string measured_exposure_source;
  double measured_background_subtracted = 0;  // counts per second the reader took off every value
  // The reflection the measured-scan file scans when none of its steps is of the primary.
  std::optional<std::array<int, 3>> measured_reflection;
  // The orientation the measured-scan file records (SPEC #G lines, NeXus NXsample), if any.
  std::optional<MeasuredOrientation> measured_orientation;
  PrimaryFigures primary;
  // How psi is measured: the azimuthal reference n (H K L; none: the built-in rule), the sense
  // (+1: psi grows with a right-handed rotation of the crystal about h) and the offset, degrees.
  std::optional<std::array<double, 3>> reference;
  int psi_sense = 1;
  double psi_offset = 0;
  // Where that frame comes from: "built-in", "deck" (the deck's words, which the options and
  // Model::with_azimuth set), "SPEC #G" or "NeXus" (the measured scan's file, whose instrument
  // frame the run takes when the deck gives none).
  std::string frame_source = "built-in";
  std::string report;           // the report text (when keep_report)
  // Files written (empty names when none): the page and the calculated scan, as the report
  // names them, and the measured scan read.
  std::string page_file, calculated_file, measured_file;
  // Without write_files: the texts the page and the calculated-scan file would have.
  std::string page_text, calculated_text;
  std::vector<std::string> page_conversions;  // the PDF and PNG written beside the page
  std::string conversion_note;  // why the page was not converted (no or failing Ghostscript)
  // The file names the run ends with, as the deck (or the options) give them: the page (empty
  // when the deck ends before naming it), the measured scan (empty when none is named or the
  // run did not get to it) and the calculated scan (empty when the run did not get to it).
  std::string page_name, measured_scan, calculated_scan;
};

// Runs the model. Never throws for what the deck says (that is in status and diagnostics);
// throws ValueError for impossible options and Error when the report file cannot be opened or
// written (its name has a NUL, it is read-only, a folder, the deck, ...).
Simulation simulate(const Model& model, const SimulateOptions& options = {});

}  // namespace korva::api

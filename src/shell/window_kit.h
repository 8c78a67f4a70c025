// The window kit the shell talks to: one main window with a menu, a status bar, a text
// area and file-selection dialogs. Implemented on Qt (qt_window_kit.h) and by test doubles.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/fit.h"
#include "api/simulation.h"
#include "shell/run_monitor.h"

namespace korva::shell {

// Message types of next_message().
constexpr int kMenuSelect = 2;    // a menu item was chosen; the item number is in `item`
constexpr int kOpenDeck = 3;      // a deck named outside the Start dialog (recent decks); in `path`
constexpr int kOpenCif = 4;       // the Open CIF command
constexpr int kFit = 5;           // the Fit command (tool bar)
constexpr int kEnergyScan = 6;    // the Energy scan command (tool bar)
constexpr int kCloseRequest = 9;  // the user asked to close the window

struct Message {
  int type = 0;
  int item = 0;      // menu item number for kMenuSelect
  std::string path;  // the deck for kOpenDeck
};

struct MenuItem {
  int id = 0;
  std::string text;      // '&' marks the mnemonic letter
  std::string shortcut;  // a key sequence such as "Ctrl+R"; empty: none
  bool quits = false;    // ends the program: during a run it asks first, as closing the window does
};

// What a note dialog says: something failed, or a plain remark.
enum class NoteKind { Error, Information };

// The Open CIF dialog's answers: the CIF, the primary reflection, the radiation (as
// `korva from-cif --radiation` takes it) and the deck's scan items.
struct CifChoice {
  std::string cif_path;
  std::array<int, 3> hkl{};
  std::string radiation;
  double psi_from = -180, psi_to = 180;  // degrees
  double steps_per_degree = 50;
  // Counts per second of a listed event; 0: a share of the strongest event in the psi range,
  // which the run finds (the converter's default).
  double threshold = 0;
  // Where f', f'' come from: the tables for a tube line and xraylib otherwise, xraylib at the
  // wavelength (the word on item 4), or the tables.
  enum class Dispersion { Automatic, Xraylib, Tables };
  Dispersion dispersion = Dispersion::Automatic;
};

// What the Fit dialog starts from: the deck, its measured scan and its psi range.
struct FitRequest {
  std::string deck;
  std::string measured;                // FILE[#SELECTOR] as the deck names it
  std::array<double, 2> psi_range{};   // degrees
};

// The Fit dialog's answers: the free parameters (psi0, scale, background, eta, radius,
// diverp, divers), the counting time of each measured step in seconds (0: the file's own, else
// estimated from the residuals), the measured scan and the psi range fitted.
struct FitChoice {
  std::vector<std::string> free;
  double counting_time = 0;
  std::string measured;                          // FILE[#SELECTOR]; empty: the deck's own
  std::optional<std::array<double, 2>> range;    // degrees; none: the whole scan
};

// What the Energy scan dialog starts from: the deck, its energy and its psi range.
struct EnergyScanRequest {
  std::string deck;
  double kev = 0;                      // the deck's energy, keV
  std::array<double, 2> psi_range{};   // degrees
};

// The Energy scan dialog's answers: the azimuth and the energies FROM:TO:STEP.
struct EnergyScanChoice {
  double psi = 0;                                  // degrees
  double kev_from = 0, kev_to = 0, kev_step = 0;   // keV
};

// What a file dialog is for: an existing file to read, or a name to write to.
enum class FileDialogKind { Open, Save };

class WindowKit {
public:
  virtual ~WindowKit() = default;

  virtual void initialise() = 0;
  // Opens the main window with the menu items (in this order) and a one-field status bar.
  virtual void open_window(const std::string& title, const std::vector<MenuItem>& menu) = 0;
  virtual void set_menu_state(int item, bool enabled) = 0;
  virtual void out_status_bar(const std::string& text) = 0;
  // Blocks until the next message: a chosen menu item or a close request.
  virtual Message next_message() = 0;
  // Empties the window's text area.
  virtual void clear() = 0;
  // Empties the results of the last run or fit: the plot, its readout and the report.
  virtual void clear_results() = 0;
  // File-selection dialog; `filter` in the form "Name|*.a;*.b|". Returns the chosen name,
  // or the start value when the dialog was cancelled (then last_dialog_confirmed() is false).
  virtual std::string select_file(const std::string& filter, FileDialogKind kind,
                                  const std::string& start, const std::string& title) = 0;
  virtual bool last_dialog_confirmed() const = 0;
  // Draws one line of text at (x, y) of the text area, both in 0..10000 of its extent.
  virtual void out_string(int x, int y, const std::string& text) = 0;
  virtual void bell() = 0;
  virtual void close() = 0;

  // Runs `job` on a worker thread and returns when it has ended; meanwhile the window stays
  // live, shows the monitor's progress and offers a Stop button that sets its stop flag. No
  // menu message is taken; a close request (or a menu item that quits) asks first and, when
  // confirmed, stops the run and is handed on as a close request once the run has ended.
  virtual void run_busy(const std::function<void()>& job, RunMonitor& monitor) = 0;

  // A dialog with a message (the shell never reports a failure only in the status bar).
  virtual void show_note(NoteKind kind, const std::string& title, const std::string& text) = 0;
  // A yes/no question; true for yes.
  virtual bool ask(const std::string& title, const std::string& question) = 0;
  // Shows a finished run in the window: its scans and events, and its report text.
  virtual void show_simulation(const api::Simulation& simulation, const std::string& report) = 0;
  // Adds a deck to the front of the recent decks.
  virtual void add_recent(const std::string& deck) = 0;
  // Asks for a CIF, the primary reflection and the radiation; nothing when cancelled.
  virtual std::optional<CifChoice> choose_cif() = 0;
  // Asks what to fit to the deck's measured scan; nothing when cancelled.
  virtual std::optional<FitChoice> choose_fit(const FitRequest& request) = 0;
  // Shows a fit in the window: the measured and fitted scans with the events of the deck's
  // last run (none when it was not run), and its report text.
  virtual void show_fit(const api::FitResult& fit, const std::vector<api::Event>& events,
                        const std::string& report) = 0;
  // Asks for the azimuth and the energies of an energy scan of the deck; nothing when cancelled.
  virtual std::optional<EnergyScanChoice> choose_energy_scan(const EnergyScanRequest&) { return std::nullopt; }
  // The window's incident-intensity field (I0, counts per mm^2 and second) as typed; empty:
  // the deck's own or the radiation's default.
  virtual std::string run_incident() const { return {}; }
  // The window's azimuth-reference field (H K L of the reference psi = 0 is measured from) as
  // typed; empty: the deck's own reference= or the built-in rule.
  virtual std::string run_reference() const { return {}; }
  // The window's model choice: "mosaic", "dynamical", or empty for the deck's word model=; and
  // its thickness field (micrometres of the dynamical model's plate) as typed, empty: the deck's.
  virtual std::string run_model() const { return {}; }
  virtual std::string run_thickness() const { return {}; }
};

}  // namespace korva::shell

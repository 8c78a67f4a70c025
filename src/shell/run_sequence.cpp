// The Start command: choose the deck and the print output, run it through the library
// interface with progress and stop, show what it wrote.
#include <array>
#include <cstdlib>
#include <filesystem>

#include "api/model.h"
#include "shell/dynamical_choice.h"
#include "api/simulation.h"
#include "shell/file_checks.h"
#include "shell/reference_field.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace korva::shell {

namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string observed_scan_line(const std::string& measured_scan) {
  if (measured_scan.empty()) return std::string(kObservedLine) + kUndefined;
  return kObservedLine + measured_scan;
}

std::string calculated_scan_line(const std::string& calculated_scan) {
  if (calculated_scan.empty()) return std::string(kCalculatedLine) + kUndefined;
  return kCalculatedLine + calculated_scan;
}

std::string full_path(const std::string& name, const std::string& folder) {
  if (name.empty()) return {};
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(folder) / name, ec);
  return ec ? name : full.string();
}

}  // namespace

// `deck` given (command line, recent decks, Open CIF): the input dialog is skipped.
void Shell::start_korva(const std::string& deck) {
  kit_.clear();
  if (!choose_input(deck) || !choose_output(proposed_output(input_name_)) || !check_page_folder()) return;
  run_korva();
}

bool Shell::open_deck(const std::string& deck) {
  if (const std::string why = deck_problem(deck); !why.empty()) {
    error(kInputTitle, "cannot use " + deck + " as the input deck: " + why);
    return false;
  }
  input_name_ = deck;
  kit_.clear();
  kit_.out_string(kTextX, kInputY, kInputLine + input_name_);
  kit_.add_recent(deck);
  return true;
}

void Shell::run_deck(const std::string& deck, const std::string& output) {
  if (!open_deck(deck)) return;
  if (const std::string why = write_problem(output); !why.empty()) {
    error(kOutputTitle, kCannotOpen + output + "\n" + why);
    return;
  }
  output_name_ = output;
  if (check_page_folder()) run_korva();
}

// Input dialog (or the deck given), then the checks that it is a deck; nothing runs for a
// file that is not one.
bool Shell::choose_input(const std::string& deck) {
  std::string name = deck;
  if (name.empty()) {
    name = kit_.select_file(kInputFilter, FileDialogKind::Open, input_name_, kInputTitle);
    if (!kit_.last_dialog_confirmed() || name.empty()) return false;
  }
  return open_deck(name);
}

// Output dialog proposing `<deck>.out`; the name must be writable. A cancelled or refused
// choice keeps the print output of the last Start, which the status bar still names.
bool Shell::choose_output(const std::string& proposed) {
  const std::string name = kit_.select_file(kOutputFilter, FileDialogKind::Save, proposed, kOutputTitle);
  if (!kit_.last_dialog_confirmed() || name.empty()) return false;
  if (const std::string why = write_problem(name); !why.empty()) {
    kit_.out_status_bar(kCannotOpen + name);
    error(kOutputTitle, kCannotOpen + name + "\n" + why);
    return false;
  }
  output_name_ = name;
  return true;
}

// The page and the calculated scan are written beside the page the deck names.
bool Shell::check_page_folder() {
  const std::string page = deck_page_path(input_name_);
  if (page.empty()) return true;  // the run reports the short deck
  if (const std::string why = write_problem(page); !why.empty()) {
    error(kStartText + 1, "cannot write the page " + page + " (and the calculated scan beside it): " + why);
    return false;
  }
  return true;
}

// One run on a worker thread through the library interface: the report at the output name,
// the page and the calculated scan under the deck's names, as the command line writes them.
void Shell::run_korva() {
  set_all_items(false);
  kit_.clear_results();
  kit_.out_status_bar(kRunning);
  page_file_.clear();
  run_deck_.clear();
  run_events_.clear();
  monitor_.start();
  api::Simulation run;
  std::string failure;
  try {
    api::Model model = api::Model::read_file(input_name_);
    if (const std::string incident = kit_.run_incident(); !incident.empty() && model.ok()) {
      char* end = nullptr;
      const double v = std::strtod(incident.c_str(), &end);
      if (end != incident.c_str() + incident.size())
        throw api::ValueError("the incident intensity I0 '" + incident + "' is not a number (counts per mm^2 and second)");
      model = model.with_incident(v);
    }
    if (const std::string reference = kit_.run_reference(); !reference.empty() && model.ok())
      model = model.with_azimuth(reference_of_field(reference), std::nullopt, std::nullopt);
    if (model.ok() && with_window_model(kit_, model)) {
      run_dynamical(model);
      return;
    }
    api::SimulateOptions options;
    options.report_path = output_name_;
    options.write_files = true;
    options.stop = &monitor_.stop;
    options.progress = [this](const api::Progress& progress) {
      monitor_.update(progress);
      return !monitor_.stop.load();
    };
    kit_.run_busy([&] { run = api::simulate(model, options); }, monitor_);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  kit_.bell();
  set_all_items(true);
  if (!failure.empty()) {
    kit_.out_status_bar(kFinishedWithError);
    kit_.show_note(NoteKind::Error, kFinishedWithError, failure);
    return;
  }
  if (run.status == api::Status::Stopped)
    show_stopped_run(run);
  else if (run.status == api::Status::FinishedWithError)
    show_error_run(run);
  else
    show_finished_run(run);
}

// The three lines stay in the window; the report is in the report pane and the reason in a dialog.
void Shell::show_error_run(const api::Simulation& run) {
  kit_.out_string(kTextX, kFirstResultY, kErrorLine);
  kit_.out_string(kTextX, kSecondResultY, kMoreInformation);
  kit_.out_string(kTextX, kThirdResultY, kSeeOutput + output_name_);
  kit_.out_status_bar(kFinishedWithError);
  kit_.show_simulation(run, run.report);
  kit_.show_note(NoteKind::Error, kFinishedWithError,
                 (run.message.empty() ? std::string("the run stopped with an error") : trimmed(run.message)) +
                     "\n\nThe print output " + output_name_ + " says more.");
}

void Shell::show_stopped_run(const api::Simulation& run) {
  kit_.out_string(kTextX, kFirstResultY, "korva-99 run stopped: no page and no calculated scan written");
  kit_.out_string(kTextX, kSecondResultY, kSeeOutput + output_name_);
  kit_.out_status_bar("korva-99 stopped;  print output file:" + output_name_);
  kit_.show_simulation(run, run.report);
}

// The summary stays in the window, beside the scan and the report.
void Shell::show_finished_run(const api::Simulation& run) {
  const std::string folder = fs::path(input_name_).parent_path().string();
  kit_.out_string(kTextX, kFirstResultY, observed_scan_line(run.measured_scan));
  kit_.out_string(kTextX, kSecondResultY, calculated_scan_line(run.calculated_scan));
  kit_.out_status_bar(kFinished + run.page_name + kPrintOutput + output_name_);
  page_file_ = full_path(run.page_file.empty() ? run.page_name : run.page_file, folder);
  run_deck_ = input_name_;
  run_events_ = run.events;
  kit_.show_simulation(run, run.report);
}

}  // namespace korva::shell

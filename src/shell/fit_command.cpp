// The Fit command: the last deck's calculated scan fitted to its measured scan on a worker
// thread, shown in the plot and report panes, and the fitted deck saved when asked for.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "api/fit.h"
#include "api/fit_parameters.h"
#include "api/fit_report.h"
#include "api/model.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace korva::shell {

namespace {

// Leads one fit from the deck named by input_name_ to an optional new deck file. fit_deck() turns
// away unusable decks before it asks anything, then hands model and options to the kit's
// run_busy(). During the fit monitor_ is the shared state: progress goes out through it and the
// stop request comes in. Exceptions from reading, fitting and writing each become an error message
// here. Only a result that is ok and not stopped reaches save_fitted_deck().
constexpr const char* kFitTitle = "Fit";
constexpr const char* kFittedDeckTitle = "Fitted deck";
constexpr const char* kFitting = "korva-99 fitting";

// <folder>/<deck's name>_fitted.inp
std::string proposed_fitted_deck(const std::string& deck) {
  // Only the last extension is dropped: /data/si.a.inp gives /data/si.a_fitted.inp.
  const std::filesystem::path p(deck);
  return (p.parent_path() / (p.stem().string() + "_fitted.inp")).string();
}

// Whether a free parameter is an item of the deck (the curve's own act on the scan only).
bool fits_deck_items(const api::FitResult& result) {
  for (const std::string& name : result.free)
    if (const int i = api::fit_parameter_index(name); i >= 0 && api::kFitParameterTable[i].beam != nullptr) return true;
  return false;
}

std::string fitted_status(const api::FitResult& r) {
  char text[160];
  std::snprintf(text, sizeof text, "korva-99 fit: %s, reduced chi2 %.4g, %d points", api::fit_status_name(r.status),
                r.reduced_chi2, r.points);
  return text;
}

}  // namespace

void Shell::fit_deck() {
  if (input_name_.empty()) {
    kit_.show_note(NoteKind::Information, kFitTitle,
                   "There is no deck to fit yet: choose the input deck with Start KORVA-99 first.");
    return;
  }
  std::optional<api::Model> model;
  try {
    model = api::Model::read_file(input_name_);
  } catch (const std::exception& e) {
    error(kFitTitle, "cannot fit " + input_name_ + ": " + e.what());
    return;
  }
  if (!model->ok()) {
    error(kFitTitle, "cannot fit " + input_name_ + ":\n" + model->problem());
    return;
  }
  if (model->measured_scan().empty()) {
    error(kFitTitle, "cannot fit " + input_name_ + ": the deck names no measured scan");
    return;
  }
  const std::optional<FitChoice> choice = kit_.choose_fit({input_name_, model->measured_scan(), model->psi_range()});
  if (!choice) return;

  api::FitOptions options;
  options.free = choice->free;
  if (choice->counting_time > 0) options.counting_time = choice->counting_time;
  options.measured = choice->measured;
  options.range = choice->range;
  options.stop = &monitor_.stop;
  options.progress = [this](const api::Progress& progress) {
    monitor_.update(progress);
    return !monitor_.stop.load();
  };
  set_all_items(false);
  kit_.clear_results();
  kit_.out_status_bar(kFitting);
  monitor_.start();
  api::FitResult result;
  std::string failure;
  try {
    kit_.run_busy([&] { result = api::fit(*model, options); }, monitor_);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  kit_.bell();
  set_all_items(true);
  if (!failure.empty()) {
    kit_.out_status_bar("korva-99 fit failed");
    error(kFitTitle, failure);
    return;
  }
  if (!result.psi.empty()) {
    std::string report = api::fit_report_text(result);
    if (!result.ok()) report += "\n" + result.message + "\n";
    kit_.show_fit(result, run_deck_ == input_name_ ? run_events_ : std::vector<api::Event>{}, report);
  }
  kit_.out_status_bar(result.parameters.empty() ? "korva-99 fit: " + std::string(api::fit_status_name(result.status))
                                                : fitted_status(result));
  if (result.status == api::FitStatus::Stopped) return;
  if (!result.ok()) {
    error(kFitTitle, "the fit of " + input_name_ + " cannot be used: " + result.message);
    return;
  }
  if (fits_deck_items(result)) save_fitted_deck(result);
}

// The fitted deck (the deck with the fitted beam values and a title saying so) where the user
// wants it, written whole or not at all.
void Shell::save_fitted_deck(const api::FitResult& result) {
  if (!kit_.ask(kFitTitle, "Save the deck with the fitted values?")) return;
  const std::string name =
      kit_.select_file(kInputFilter, FileDialogKind::Save, proposed_fitted_deck(input_name_), kFittedDeckTitle);
  if (!kit_.last_dialog_confirmed() || name.empty()) return;
  try {
    api::write_fitted_deck(result, name);
    kit_.out_status_bar("korva-99 fit: fitted deck written: " + name);
  } catch (const std::exception& e) {
    error(kFittedDeckTitle, e.what());
  }
}

}  // namespace korva::shell

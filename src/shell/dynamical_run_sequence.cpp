// The Start command in the dynamical model: the run through the library interface, its report,
// CSV and page written, the primary's reflectivity shown as the window's scan.
#include <filesystem>

#include "api/dynamical_page.h"
#include "api/dynamical_run.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "textio/atomic_file.h"

namespace korva::shell {

namespace {

namespace fs = std::filesystem;

// DECK_dynamical.csv beside the deck, and its page.
std::string csv_path(const std::string& deck) {
  fs::path p(deck);
  p.replace_extension();
  return p.string() + "_dynamical.csv";
}

}  // namespace

void Shell::run_dynamical(const api::Model& model) {
  api::DynamicalResult result;
  api::Simulation shown;
  std::string failure;
  const std::string csv = csv_path(input_name_);
  const std::string page = fs::path(csv).replace_extension(".ps").string();
  try {
    api::DynamicalOptions o;
    o.stop = [this] { return monitor_.stop.load(); };
    kit_.run_busy([&] { result = api::dynamical_run(model, o); }, monitor_);
    api::write_dynamical_csv(result, csv);
    const api::DynamicalPageFiles pages = api::write_dynamical_page(model, result, page, true);
    shown.report = result.report + "Scan: " + csv + "\nWaves: " + api::beams_csv_path(csv) + "\nPage: " + page + "\n";
    const textio::FileWrite w = textio::write_file_whole(output_name_, shown.report);
    if (!w) throw api::Error("cannot write the report '" + output_name_ + "': " + w.why);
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
  // The window's scan: the primary's reflectivity (integrated with rocking) against psi.
  shown.psi = result.psi;
  shown.steps_per_degree = model.steps_per_degree();
  shown.calculated = result.integrated.empty() ? result.reflectivity : result.integrated;
  shown.page_file = page;
  shown.page_name = fs::path(page).filename().string();
  shown.calculated_scan = fs::path(csv).filename().string();
  show_finished_run(shown);
}

}  // namespace korva::shell

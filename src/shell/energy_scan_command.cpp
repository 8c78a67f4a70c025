// The Energy scan command: the last deck's intensity against energy at one psi, computed on a
// worker thread through the library interface, its page shown in the viewer as a run's page is.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "api/energy_scan.h"
#include "api/model.h"
#include "shell/reference_field.h"
#include "shell/shell.h"

namespace korva::shell {

namespace {

// Runs an energy scan in one pass on the window's side: the deck is read and checked, the user
// picks psi and energies, and the scan is computed while the window's items are disabled. The
// worker and the window share monitor_, whose stop flag is handed to the scan and read again
// afterwards. Problems found before the scan return early, so the items are disabled only once
// nothing is left to ask, and they are enabled again before the outcome is sorted into stopped,
// failed or finished.
constexpr const char* kEnergyScanTitle = "Energy scan";
constexpr const char* kScanning = "korva-99 energy scan";

// <folder>/<deck's name>_escan.ps, as `korva energy-scan DECK` names it.
std::string scan_page(const std::string& deck) {
  // Made absolute so that the page's name holds its folder even for a bare deck name. Only the
  // last extension goes: si.v2.inp gives si.v2_escan.ps.
  const std::filesystem::path p = std::filesystem::absolute(deck);
  return (p.parent_path() / (p.stem().string() + "_escan.ps")).string();
}

// Reads the first and last energy, so the scan must hold at least one; call it only for a scan
// that succeeded.
std::string scanned_status(const api::EnergyScan& s) {
  char text[200];
  std::snprintf(text, sizeof text, "korva-99 energy scan: %d %d %d at psi %.3f, %zu energies %.4f - %.4f keV, %zu events "
                "crossing", s.h, s.k, s.l, s.psi, s.kev.size(), s.kev.front(), s.kev.back(), s.crossings.size());
  return text;
}

}  // namespace

void Shell::energy_scan_deck() {
  if (input_name_.empty()) {
    kit_.show_note(NoteKind::Information, kEnergyScanTitle,
                   "There is no deck to scan yet: choose the input deck with Start KORVA-99 first.");
    return;
  }
  std::optional<api::Model> model;
  try {
    model = with_reference_field(api::Model::read_file(input_name_), kit_.run_reference());
  } catch (const std::exception& e) {
    error(kEnergyScanTitle, "cannot scan " + input_name_ + ": " + e.what());
    return;
  }
  if (!model->ok()) {
    error(kEnergyScanTitle, "cannot scan " + input_name_ + ":\n" + model->problem());
    return;
  }
  // A deck without a positive wavelength passes 0, which the dialog replaces by its own starting
  // energy.
  const double kev = model->wavelength() > 0 ? api::angstrom_to_kev(model->wavelength()) : 0;
  const std::optional<EnergyScanChoice> choice = kit_.choose_energy_scan({input_name_, kev, model->psi_range()});
  if (!choice) return;
  const std::string page = scan_page(input_name_);
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone also counts as existing
  // and is asked about.
  if (std::filesystem::exists(std::filesystem::symlink_status(page, ec)) &&
      !kit_.ask(kEnergyScanTitle, page + " exists. Replace it?"))
    return;

  api::EnergyScanOptions options;
  options.psi = static_cast<float>(choice->psi);
  options.kev_from = choice->kev_from;
  options.kev_to = choice->kev_to;
  options.kev_step = choice->kev_step;
  options.page_path = page;
  options.inputs = {input_name_};
  options.stop = &monitor_.stop;
  set_all_items(false);
  kit_.out_status_bar(kScanning);
  monitor_.start();
  api::EnergyScan scan;
  std::string failure;
  try {
    // The lambda works on locals by reference, so scan, model and options must outlive the call.
    kit_.run_busy([&] { scan = api::energy_scan(*model, options); }, monitor_);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  kit_.bell();
  set_all_items(true);
  // A scan can fail by throwing or by returning with ok unset; both end up in one text.
  if (failure.empty() && !scan.ok) failure = scan.error;
  // Tested before the failure text, so a scan the user stopped ends with a status line and no
  // error box.
  if (monitor_.stop.load()) {
    kit_.out_status_bar("korva-99 energy scan stopped");
    return;
  }
  if (!failure.empty()) {
    kit_.out_status_bar("korva-99 energy scan failed");
    error(kEnergyScanTitle, "cannot scan " + input_name_ + ": " + failure);
    return;
  }
  kit_.out_status_bar(scanned_status(scan) + (scan.note.empty() ? "" : "; " + scan.note));
  page_file_ = page;
  if (viewer_.kind == ViewerKind::None)
    kit_.show_note(NoteKind::Information, kEnergyScanTitle, "The page is written: " + page);
  else
    show_page();
}

}  // namespace korva::shell

// The Start command: choose the deck and the print output, run korva, show what it wrote.
#include <filesystem>

#include "run/korva.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "textio/read.h"

namespace korva::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameWidth = 72;

bool starts_undefined(const std::string& name) { return name.compare(0, 9, kUndefined) == 0; }

std::string trimmed(const std::string& text) { return std::string(textio::trim_right(text)); }

std::string observed_scan_line(const std::string& dname2) {
  if (trimmed(dname2).empty() || starts_undefined(dname2)) return std::string(kObservedLine) + kUndefined;
  return kObservedLine + trimmed(dname2);
}

std::string calculated_scan_line(const std::string& calname) {
  if (starts_undefined(calname)) return std::string(kCalculatedLine) + kUndefined;
  return kCalculatedLine + trimmed(calname);
}

}  // namespace

void Shell::start_korva() {
  kit_.clear();
  if (!choose_input() || !choose_output()) return;
  set_all_items(false);
  kit_.out_status_bar(kRunning);
  const int ios = run_korva();
  kit_.bell();
  for (int unit : {15, 16, 7, 11, 12}) units_.close(unit);
  if (ios > 0)
    show_error_run();
  else
    show_finished_run();
  set_all_items(true);
}

// Input dialog, then unit 15 on the chosen deck; false when cancelled or not openable.
bool Shell::choose_input() {
  input_name_.clear();
  const std::string name = kit_.select_file(kInputFilter, FileDialogKind::Open, input_name_, kInputTitle);
  if (!kit_.last_dialog_confirmed() || name.empty()) return false;
  input_name_ = name;
  if (units_.open_input(15, input_name_, textio::OpenMode::Default) != 0) {
    kit_.bell();
    kit_.out_status_bar(kCannotOpen + input_name_);
    return false;
  }
  kit_.out_string(kTextX, kInputY, kInputLine + input_name_);
  return true;
}

// Output dialog, then unit 16 on the chosen file; when cancelled the deck is closed again.
bool Shell::choose_output() {
  output_name_.clear();
  const std::string name = kit_.select_file(kOutputFilter, FileDialogKind::Save, output_name_, kOutputTitle);
  const bool chosen = kit_.last_dialog_confirmed() && !name.empty();
  if (chosen) output_name_ = name;
  if (chosen && units_.open_output(16, output_name_, textio::OpenMode::Default) == 0) return true;
  if (chosen) {
    kit_.bell();
    kit_.out_status_bar(kCannotOpen + output_name_);
  }
  units_.close(15);
  return false;
}

// One run on a worker thread; names in the deck are taken relative to the deck's folder.
int Shell::run_korva() {
  dname2_ = textio::fixed_text(kUndefined, kNameWidth);
  calname_ = textio::fixed_text(kUndefined, kNameWidth);
  RunOptions options;
  options.deck_directory = fs::path(input_name_).parent_path().string();
  int ios = 0;
  kit_.run_busy([&] { ios = korva(units_, dname2_, calname_, dname1_, Clocks::system(), options); });
  return ios;
}

void Shell::show_error_run() {
  kit_.out_string(kTextX, kFirstResultY, kErrorLine);
  kit_.out_string(kTextX, kSecondResultY, kMoreInformation);
  kit_.out_string(kTextX, kThirdResultY, kSeeOutput + output_name_);
  programs_.edit_text(output_name_);
  kit_.clear();
  kit_.out_status_bar(kFinishedWithError);
}

void Shell::show_finished_run() {
  kit_.out_string(kTextX, kFirstResultY, observed_scan_line(dname2_));
  kit_.out_string(kTextX, kSecondResultY, calculated_scan_line(calname_));
  kit_.out_status_bar(kFinished + trimmed(dname1_) + kPrintOutput + output_name_);
  if (viewer_.kind != ViewerKind::None) programs_.view_page(viewer_, page_path());
  kit_.clear();
  programs_.edit_text(output_name_);
  kit_.clear();
}

// The PostScript page as the run wrote it: its name from the deck, beside the deck. The
// path is absolute, so that the viewer cannot take it for an option.
std::string Shell::page_path() const {
  const fs::path page(trimmed(dname1_));
  if (page.empty()) return {};
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(input_name_).parent_path() / page, ec);
  return ec ? page.string() : full.string();
}

}  // namespace korva::shell

// The library interface: models read without writing, rewritten items, stops and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path examples() { return fs::path(KORVA_SOURCE_DIR) / "examples"; }

// Deletes what an earlier run left under the same name before creating the folder, so that
// files_in counts only what the current test puts there. Tests that use it need different names,
// or one would remove the other's files.
fs::path fresh_dir(const std::string& name) {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / ("api_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Counts the direct entries of the folder: a default-constructed directory_iterator is the end of
// the range. A subfolder counts as one entry and is not entered.
std::size_t files_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ApiModel, ReadingAndSimulatingWriteNothingUnlessAsked) {
  const fs::path dir = fresh_dir("nothing_written");
  fs::copy(examples() / "si222ag2_obs.inp", dir / "si.inp");
  fs::copy(examples() / "si222ag2.obs", dir / "si222ag2.obs");
  const Model model = Model::from_deck((dir / "si.inp").string());
  EXPECT_EQ(model.primary(), (std::array<int, 3>{2, 2, 2}));
  const Simulation s = simulate(model);
  EXPECT_EQ(s.status, Status::Finished);
  EXPECT_TRUE(s.has_measured);
  // The two are the deck and the measured scan copied above; a page or report written beside the
  // deck would make it three.
  EXPECT_EQ(files_in(dir), 2u);
  EXPECT_NE(s.page_text.find("showpage"), std::string::npos);
  EXPECT_EQ(s.calculated.size(), s.psi.size());
  // The report's deck echo comes before the pass reports, as the command line writes it.
  EXPECT_LT(s.report.find(model.title()), s.report.find("Multiple diffraction events"));
}

TEST(ApiModel, WrittenPageIsCompleteWhenItIsConverted) {
  // The shell returns a nonzero status when gs cannot be run, so the test is skipped rather than
  // failed on such a machine.
  if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  const fs::path dir = fresh_dir("converted");
  fs::copy(examples() / "si222ag2_noscan.inp", dir / "si.inp");
  SimulateOptions o;
  o.write_files = true;
  o.convert_page = true;
  const Simulation s = simulate(Model::from_deck((dir / "si.inp").string()), o);
  EXPECT_EQ(s.conversion_note, "");
  ASSERT_EQ(s.page_conversions.size(), 2u);
  EXPECT_GT(fs::file_size(s.page_conversions[1]), 1000u);
}

TEST(ApiModel, RewrittenItemsKeepTheRestOfTheDeck) {
  const Model model = Model::from_deck((examples() / "si222ag2_noscan.inp").string());
  // Each with_ call returns a new model, so the calls chain, and the const source model still
  // serves the comparisons and the rewrites below.
  const Model narrow = model.with_psi_range(176.25, 176.75).with_steps_per_degree(400);
  EXPECT_EQ(narrow.psi_range(), (std::array<double, 2>{176.25, 176.75}));
  EXPECT_EQ(narrow.steps_per_degree(), 400);
  EXPECT_EQ(narrow.title(), model.title());
  Model::Beam b = model.beam();
  b.eta = 0.01;
  EXPECT_FLOAT_EQ(static_cast<float>(model.with_beam(b).beam().eta), 0.01f);
  EXPECT_THROW(model.with_psi_range(5, 1), ValueError);
  // An item number that does not exist is a bad argument and gives ValueError. The next line names
  // a valid item whose new text has a cell length of 0, so the deck's own reading refuses it with
  // DeckError.
  EXPECT_THROW(model.with_item(13, {"x"}), ValueError);
  EXPECT_THROW(model.with_item(3, {"0 5 5 90 90 90"}), DeckError);
  EXPECT_THROW(Model::from_deck((examples() / "yig_noscan.inp").string()).with_wavelength(1.0), ValueError);
}

TEST(ApiModel, AStoppedRunSaysSoAndLeavesNoFile) {
  const fs::path dir = fresh_dir("stopped");
  fs::copy(examples() / "yig_noscan.inp", dir / "yig.inp");
  SimulateOptions o;
  // Files are asked for here, so the count of one below shows the effect of the stop and not of
  // the default options.
  o.write_files = true;
  int calls = 0;
  // Returning false asks the run to stop: calls 1 to 4 return true, the fifth returns false.
  o.progress = [&calls](const Progress&) { return ++calls < 5; };
  const Simulation s = simulate(Model::from_deck((dir / "yig.inp").string()), o);
  EXPECT_EQ(s.status, Status::Stopped);
  ASSERT_FALSE(s.diagnostics.empty());
  EXPECT_EQ(s.diagnostics.back().code, "stopped");
  EXPECT_NE(s.message.find("stopped"), std::string::npos);
  EXPECT_EQ(files_in(dir), 1u) << "only the deck";
  // The flag is set before the run begins, so this run stops without a progress callback. The
  // options hold only its address, so it must outlive the call.
  std::atomic<bool> stop{true};
  SimulateOptions flagged;
  flagged.stop = &stop;
  EXPECT_EQ(simulate(Model::from_deck((dir / "yig.inp").string()), flagged).status, Status::Stopped);
}

TEST(ApiModel, TwoSimulationsAtOnceEqualOneAtATime) {
  const Model model = Model::from_deck((examples() / "yig_noscan.inp").string());
  SimulateOptions o;
  // One thread inside each run leaves the two threads below as the only requested concurrency. The
  // ranges differ, so results mixed up between the runs would show.
  o.threads = 1;
  const Model a = model.with_psi_range(-66, -30), b = model.with_psi_range(-30, 16);
  const Simulation alone_a = simulate(a, o), alone_b = simulate(b, o);
  Simulation together_a, together_b;
  std::thread t1([&] { together_a = simulate(a, o); });
  std::thread t2([&] { together_b = simulate(b, o); });
  // Both joins must come before the comparisons, since the threads write together_a and
  // together_b. The calculated curves are compared exactly, without a tolerance.
  t1.join();
  t2.join();
  EXPECT_EQ(alone_a.calculated, together_a.calculated);
  EXPECT_EQ(alone_b.calculated, together_b.calculated);
  EXPECT_EQ(alone_a.events.size(), together_a.events.size());
}

TEST(ApiModel, DeckErrorsCarryTheProgramsMessage) {
  try {
    // The second cell length is 0, so the third line is refused. FAIL is reached only if nothing
    // is thrown.
    Model::from_text("title\npage.ps\n5.43 5.43 0 90 90 90\n");
    FAIL();
  } catch (const DeckError& e) {
    EXPECT_NE(std::string(e.what()).find("third line"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Model::from_deck("/nonexistent/deck.inp"), DeckError);
  const Model bad = Model::read_text("title\npage.ps\nabc\n");
  EXPECT_FALSE(bad.ok());
  const Simulation failed = simulate(bad);
  EXPECT_EQ(failed.status, Status::FinishedWithError);
  ASSERT_EQ(failed.diagnostics.size(), 1u);
  EXPECT_EQ(failed.diagnostics[0].code, "deck-read");
  EXPECT_EQ(failed.diagnostics[0].item, 3);
  EXPECT_EQ(failed.diagnostics[0].line, 3);
  EXPECT_EQ(failed.message, failed.diagnostics[0].text);
}

}  // namespace
}  // namespace korva::api

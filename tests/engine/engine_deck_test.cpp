// Engine runs on the example decks: the YIG structure from space group 230 and from its
// explicit operators gives the same event list and the same calculated scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "deck_fixture.h"
#include "engine/engine.h"
#include "reported_run.h"
#include "textio/write.h"

namespace korva {
namespace {

struct DeckRun {
  std::unique_ptr<testing::DeckState> state;
  textio::StringOutput out;  // the engine's part of the report
  bool ok() const { return state && state->d.engine.outcome == EngineOutcome::Complete; }
  const EngineResults& results() const { return state->d.engine; }
  const std::vector<float>& aint() const { return state->d.aint; }
};

// The run driver's phases up to the engine, then the engine, with the run state kept.
std::unique_ptr<DeckRun> run_deck_engine(const std::string& deck, const std::filesystem::path& dir,
                                         int threads = 1) {
  auto r = std::make_unique<DeckRun>();
  r->state = testing::set_up_deck(deck, dir);
  if (r->state) testing::run_reported(r->state->d, *r->state->calculator, r->out, threads);
  return r;
}

// The lines of the event tables.
std::vector<std::string> event_lines(const std::string& report) {
  std::vector<std::string> lines;
  for (const auto& l : testing::split_lines(report))
    if (l.size() > 100 && (l.find("  i-o ") != std::string::npos || l.find("  o-i ") != std::string::npos))
      lines.push_back(l);
  return lines;
}

// YIG with Cu radiation (a short search) and a threshold that lists some events; the
// explicit-operator deck gets the same items 6 and 10 as the space-group deck.
std::string yig_deck(const std::string& name) {
  std::string deck = testing::example_deck(name);
  auto lines = testing::split_lines(deck);
  lines.at(3) = "Cu";
  lines.at(5) = "-66.   16. 50  8  1.0E-2 0.";
  for (auto& l : lines)
    if (l.rfind(" 8  8  2", 0) == 0) l = " 8  8  2  0  0 -24.5  -23.5";
  return testing::join_lines(lines);
}

TEST(EngineDecks, SpaceGroupAndExplicitOperatorsAgree) {
  const auto dir = testing::test_dir();
  auto table = run_deck_engine(yig_deck("yig_noscan.inp"), dir);
  auto ops = run_deck_engine(yig_deck("yig_ops_noscan.inp"), dir);
  ASSERT_TRUE(table->ok()) << table->out.text();
  ASSERT_TRUE(ops->ok()) << ops->out.text();
  auto a = event_lines(table->out.text()), b = event_lines(ops->out.text());
  EXPECT_GT(a.size(), 10u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(table->results().nlisted1, ops->results().nlisted1);
  EXPECT_EQ(table->results().ninrange1, ops->results().ninrange1);
  EXPECT_EQ(table->results().nadded, ops->results().nadded);
  ASSERT_EQ(table->aint().size(), ops->aint().size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < table->aint().size(); ++i) {
    ASSERT_TRUE(std::isfinite(table->aint()[i])) << i;
    if (textio::format_fixed(table->aint()[i], 20, 4) != textio::format_fixed(ops->aint()[i], 20, 4))
      ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

TEST(EngineDecks, SiliconScanIsFiniteAndThreadIndependent) {
  const auto dir = testing::test_dir();
  std::string deck = testing::example_deck("si222ag2_noscan.inp");
  deck = testing::with_line(deck, 5, "170. 185. 200. 8  1. 0.");
  auto one = run_deck_engine(deck, dir, 1);
  auto two = run_deck_engine(deck, dir, 2);
  ASSERT_TRUE(one->ok()) << one->out.text();
  ASSERT_TRUE(two->ok());
  EXPECT_GT(one->results().nadded, 0);
  for (float v : one->aint()) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(std::memcmp(one->aint().data(), two->aint().data(), one->aint().size() * sizeof(float)), 0);
  // The strong 1 1 -1 / 1 1 3 event of the silicon 2 2 2 scan is listed near psi 178.16.
  EXPECT_NE(one->out.text().find("   1   1  -1   58.33"), std::string::npos) << one->out.text();
}

}  // namespace
}  // namespace korva

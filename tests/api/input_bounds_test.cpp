// Bounds of what a run reads: a deck must be a regular file of at most 64 MB, the measured scan a
// regular file of at most 256 MB; item 12 may name a long path with its selector; the thread
// request is capped; the psi-shift search at a fine step finishes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/model.h"
#include "api/simulation.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path examples() { return fs::path(KORVA_SOURCE_DIR) / "examples"; }

fs::path scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / ("api_bounds_" + std::string(info->name()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The deck with its last line (item 12, the measured scan) replaced.
std::string with_measured(std::string deck, const std::string& name) {
  while (!deck.empty() && deck.back() == '\n') deck.pop_back();
  deck.resize(deck.rfind('\n') + 1);
  return deck + name + "\n";
}

// The message of a deck read from `path`; empty when it is read.
std::string read_problem(const std::string& path) {
  try {
    Model::read_file(path);
    return {};
  } catch (const DeckError& e) {
    return e.what();
  }
}

}  // namespace

TEST(DeckBounds, RefusedUnlessARegularFileOfAtMost64Megabytes) {
  const fs::path dir = scratch();
  const std::string deck = slurp(examples() / "si222ag2_noscan.inp");
  const auto padded = [&](const std::string& name, std::size_t size) {
    std::string text = deck;
    text.resize(size, ' ');  // trailing blanks after the last line
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  const std::string fifo = (dir / "deck.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* problem;  // empty: read
  } cases[] = {
      {(examples() / "si222ag2_noscan.inp").string(), ""},
      {padded("edge.inp", std::size_t{64} << 20), ""},
      {padded("over.inp", (std::size_t{64} << 20) + 1), "larger than the 67108864 bytes (64 MB) a deck may hold"},
      {"/dev/zero", "cannot open input deck '/dev/zero': not a regular file"},
      {"/dev/urandom", "not a regular file"},
      {fifo, "not a regular file"},  // refused without waiting for a writer
      {dir.string(), "Is a directory"},
      {(dir / "missing.inp").string(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string problem = read_problem(c.path);
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(MeasuredScanBounds, NamesAndFilesAtTheirBounds) {
  const fs::path dir = scratch();
  const std::string deck = slurp(examples() / "si222ag2_spec.inp");
  // A folder name long enough that the name with its selector passes 72 characters.
  const fs::path folder = dir / std::string(80, 'f');
  fs::create_directories(folder);
  fs::copy_file(examples() / "si222ag2.spec", folder / "si222ag2.spec");
  const std::string selector = "#3,monitor=Monitor,time=Seconds";
  const std::string long_name = (folder / "si222ag2.spec").string() + selector;
  ASSERT_GT(long_name.size(), 72u);
  const std::string fifo = (dir / "scan.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir / "big.spec";
  std::ofstream(big).put('#');
  fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);
  const std::string at_limit = "/" + std::string(4095 - selector.size(), 'n') + selector;
  ASSERT_EQ(at_limit.size(), 4096u);
  const struct {
    const char* label;
    std::string name;
    bool finished;
    const char* text;  // part of the report
  } cases[] = {
      {"long name and selector", long_name, true, long_name.c_str()},
      {"4096 characters", at_limit, false, "there is no such file or directory"},
      {"4097 characters", at_limit + "x", false, "is 4097 characters long"},
      {"FIFO", fifo, false, "scan.fifo: not a regular file"},
      {"/dev/zero", "/dev/zero", false, "/dev/zero: not a regular file"},
      {"folder", dir.string(), false, "it is a folder, not a file"},
      {"over 256 MB", big.string(), false, "more than the 268435456 (256 MB) a measured scan may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Model m = Model::read_text(with_measured(deck, c.name), dir.string());
    if (!m.ok()) {  // a name refused as the deck is read
      EXPECT_FALSE(c.finished);
      EXPECT_NE(m.problem().find(c.text), std::string::npos) << m.problem();
      continue;
    }
    SimulateOptions o;
    o.threads = 1;
    const Simulation s = simulate(m, o);
    EXPECT_EQ((s.status == Status::Finished), c.finished) << s.report;
    EXPECT_NE(s.report.find(c.text), std::string::npos) << s.report;
  }
}

TEST(MeasuredScanBounds, PsiShiftSearchAtAHundredThousandStepsPerDegree) {
  // The search covers +-1 degree of shifts at every step; it visits the measured steps alone.
  const Model m = Model::from_deck((examples() / "si222ag2_spec.inp").string());
  SimulateOptions o;
  o.measured = (examples() / "si222ag2.spec").string() + "#3,monitor=Monitor,time=Seconds";
  const Simulation s = simulate(m.with_psi_range(176.0, 176.5).with_steps_per_degree(100000.0), o);
  ASSERT_TRUE((s.status == Status::Finished)) << s.report;
  EXPECT_NE(s.report.find("Deviation between calculated and measured psi"), std::string::npos);
}

// Counts up to the accepted bound are capped at 4 per core; an absurd count is refused.
TEST(ThreadBounds, ThreadCountsAreCappedOrRefused) {
  const Model m = Model::from_deck((examples() / "si222ag2_noscan.inp").string());
  SimulateOptions o;
  o.threads = kMaxThreads;
  const Simulation s = simulate(m, o);
  EXPECT_TRUE((s.status == Status::Finished)) << s.report;
  o.threads = 100000;
  EXPECT_THROW(simulate(m, o), ValueError);
}

}  // namespace korva::api

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace korva::api {

TEST(ThreadBounds, AThreadThatCannotStartEndsTheRunWithAMessage) {
  // In a child process whose address space leaves no room for the stacks of many threads.
  const Model m = Model::from_deck((examples() / "si222ag2_noscan.inp").string());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) ::_exit(10);
    std::fclose(f);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (96u << 20);
    const rlimit as{room, room};
    if (::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(11);
    SimulateOptions o;
    o.threads = 64;
    const Simulation s = simulate(m, o);
    const std::string answer = (s.status == Status::Finished ? "finished\n" : "stopped\n") + s.report;
    if (::write(fds[1], answer.data(), answer.size()) < 0) ::_exit(12);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  if (answer.starts_with("finished")) GTEST_SKIP() << "the threads' stacks fitted into the limit";
  EXPECT_NE(answer.find("a thread of the run cannot be started"), std::string::npos) << answer;
}

}  // namespace korva::api
#endif

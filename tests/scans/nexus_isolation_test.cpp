// NeXus files that crash or hang the HDF5 library itself, read in the reader's child process:
// each is a clean refusal within its time limit, also when the caller runs several threads.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scan_fixture.h"
#include "scans/isolated_call.h"
#include "scans/nexus_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

std::string example(const std::string& name) { return std::string(KORVA_SOURCE_DIR) + "/examples/" + name; }

ScanSetup example_setup(const std::string& selector) {
  ScanSetup s = scan_setup(1, "si222ag2.nxs", 2, 2, 2, 176.0f, 176.1f, 1000.0f, 100);
  s.selector = selector;
  return s;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A file of the test's own folder holding `bytes`.
std::string scratch_file(const std::string& name, const std::string& bytes) {
  const char* tmp = std::getenv("KORVA_TEST_TMP");
  std::filesystem::path dir = tmp != nullptr ? tmp : std::filesystem::temp_directory_path();
  dir /= "nexus_isolation_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

constexpr const char* kExamplePlot = "/entry/data,monitor=monitor,time=count_time";
// A failure of the library: a signal (or, under a sanitizer that catches it, a status).
constexpr const char* kLibraryFailed = "the HDF5 library failed reading it (";

}  // namespace

#ifdef KORVA_HAVE_HDF5

TEST(NexusIsolation, DamagedFilesAreRefusedCleanly) {
  // The example with one byte changed (found by fuzzing): offset, new byte, what the reader says.
  struct Damage {
    const char* name;
    std::string file;        // a fixture, or empty for the example with the edit below
    std::size_t offset;
    unsigned char byte;
    const char* selector;
    const char* error;       // part of the error
  };
  const Damage cases[] = {
      {"crash in H5HG_read", data_path("damaged_crash.nxs"), 0, 0, "", kLibraryFailed},
      {"crash, a plot of the damaged file named", data_path("damaged_crash.nxs"), 0, 0, "/entry", "no default plot"},
      {"hang", data_path("damaged_hang.nxs"), 0, 0, "", "did not finish reading it within 2 s"},
      {"abort in the library", "", 8258, 134, kExamplePlot, kLibraryFailed},
      {"second hang", "", 2201, 15, "", "did not finish reading it within 2 s"},
      {"signature broken", "", 1, 'X', "", "not a readable HDF5 file"},
  };
  IsolationLimits limits;
  limits.seconds = 2;
  const std::string original = slurp(example("si222ag2.nxs"));
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.file;
    if (path.empty()) {
      std::string bytes = original;
      bytes[c.offset] = static_cast<char>(c.byte);
      path = scratch_file(std::string("edit") + std::to_string(c.offset) + ".nxs", bytes);
    }
    const ScanReading r = read_nexus_scan(example_setup(c.selector), path, limits);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(r.aintm.size(), 101u);
  }
  // The same bytes held in memory, and the file cut short anywhere.
  const ScanReading image = read_nexus_image(example_setup(""), slurp(data_path("damaged_crash.nxs")), limits);
  EXPECT_NE(image.error.find(kLibraryFailed), std::string::npos) << image.error;
  for (std::size_t cut : {std::size_t{0}, std::size_t{100}, original.size() / 3, original.size() - 1}) {
    const ScanReading r = read_nexus_image(example_setup(kExamplePlot), std::string_view(original).substr(0, cut), limits);
    EXPECT_FALSE(r.error.empty()) << cut;
  }
}

TEST(NexusIsolation, ReadsTheExampleAsBeforeFromManyThreads) {
  const ScanReading alone = read_nexus_scan(example_setup(kExamplePlot), example("si222ag2.nxs"));
  ASSERT_EQ(alone.error, "");
  ASSERT_TRUE(alone.description);
  ASSERT_EQ(alone.description->points_read, 301);
  ASSERT_EQ(alone.description->points_usable, 301);
  ASSERT_EQ(alone.description->points_stored, 11);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator is not made ready for fork while other threads allocate (glibc's
  // is): its child may wait forever on a lock, which ends as a refusal after the time limit.
  GTEST_SKIP() << "fork beside other threads is not safe under the sanitizer's allocator";
#endif
  // Threads that read good and crashing files at once: each gets its own answer.
  std::vector<std::string> errors(8);
  std::vector<std::vector<float>> steps(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const std::string file = t % 2 == 0 ? example("si222ag2.nxs") : data_path("damaged_crash.nxs");
      const ScanReading r = read_nexus_scan(example_setup(t % 2 == 0 ? kExamplePlot : ""), file);
      errors[t] = r.error;
      steps[t] = r.aintm;
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    if (t % 2 == 0) {
      EXPECT_EQ(errors[t], "") << t;
      EXPECT_EQ(steps[t], alone.aintm) << t;
    } else {
      EXPECT_NE(errors[t].find(kLibraryFailed), std::string::npos) << errors[t];
    }
  }
}

TEST(NexusIsolation, MissingPathListsWhatTheFileHolds) {
  const struct {
    const char* selector;
    const char* error;
  } cases[] = {
      {"/entry/dat", "no group or dataset \"/entry/dat\" in the file; the file holds /entry (NXentry), "
                     "/entry/data (NXdata: counts psi monitor count_time)"},
      {"/scan1,counter=counts", "no group or dataset \"/scan1\" in the file; the file holds /entry (NXentry)"},
  };
  for (const auto& c : cases) {
    const ScanReading r = read_nexus_scan(example_setup(c.selector), example("si222ag2.nxs"));
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

#endif

TEST(IsolatedCall, OutcomesOfTheChild) {
  IsolationLimits limits;
  limits.seconds = 1;
  const IsolatedResult answered = run_isolated([] { return std::string(200000, 'x'); }, limits);
  EXPECT_EQ(answered.outcome, IsolatedOutcome::Answered);
  EXPECT_EQ(answered.answer, std::string(200000, 'x'));  // more than a pipe holds at once
  const IsolatedResult killed = run_isolated([]() -> std::string { std::raise(SIGTERM); return {}; }, limits);
  EXPECT_EQ(killed.outcome, IsolatedOutcome::Killed);
  EXPECT_EQ(isolation_failure(killed, limits), "killed by signal 15");
  const IsolatedResult hung = run_isolated([]() -> std::string { for (;;) std::this_thread::sleep_for(std::chrono::seconds(1)); }, limits);
  EXPECT_EQ(hung.outcome, IsolatedOutcome::TimedOut);
  EXPECT_EQ(isolation_failure(hung, limits), "did not finish within 1 s");
  const IsolatedResult thrown = run_isolated([]() -> std::string { throw std::bad_alloc(); }, limits);
  EXPECT_EQ(thrown.outcome, IsolatedOutcome::Failed);
}

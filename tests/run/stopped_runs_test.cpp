// Runs of the command-line program that are killed, interrupted from a terminal or terminated:
// every output is either the earlier file byte for byte or the new one whole, and Ghostscript
// ends with the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "run_fixture.h"

namespace korva::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Starts the program in `cwd` with the arguments; its output goes to /dev/null.
pid_t start_korva(const fs::path& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> all{KORVA_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits (up to 20 s) until the process catches `sig`: a signal sent before the program has set
// its handler (a slow start under a sanitizer or a loaded machine) would end it by the default
// action, which is not what these tests are about.
void wait_for_handler(pid_t pid, int sig) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The outputs of the YIG example and how a complete one looks.
struct Output {
  std::string name;
  std::function<bool(const std::string& text, const std::string& reference)> whole;
};

std::vector<Output> yig_outputs() {
  const auto same_lines = [](const std::string& a, const std::string& b) {
    return split_lines(a).size() == split_lines(b).size();
  };
  return {
      {"yig.out",
       [same_lines](const std::string& t, const std::string& ref) {
         return same_lines(t, ref) && split_lines(t).back().rfind(" CPU-time since program start:", 0) == 0;
       }},
      {"yig.ps",
       [same_lines](const std::string& t, const std::string& ref) {
         return t.rfind("%!", 0) == 0 && ends_with(t, "showpage\n") && same_lines(t, ref);
       }},
      {"yig.cal", [](const std::string& t, const std::string& ref) { return t == ref; }},
      {"yig.pdf",
       [](const std::string& t, const std::string&) {
         return t.rfind("%PDF", 0) == 0 && t.find("%%EOF", t.size() > 16 ? t.size() - 16 : 0) != std::string::npos;
       }},
      {"yig.png",
       [](const std::string& t, const std::string&) {
         return t.rfind("\x89PNG", 0) == 0 && ends_with(t, std::string("IEND\xae\x42\x60\x82", 8));
       }},
  };
}

bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// 50 runs killed (SIGKILL) at random moments from the start to past the end of a whole run
// (conversions included): each output is the earlier file or a whole new one, and no
// Ghostscript outlives the run (this test process adopts orphans to see them).
TEST(StoppedRuns, KilledRunsLeaveEarlierOrWholeFiles) {
  if (!have_ghostscript()) GTEST_SKIP() << "no Ghostscript";
  const fs::path dir = test_dir();
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "yig.inp", dir / "yig.inp");
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "yig.dat", dir / "yig.dat");
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  const Clock::time_point t0 = Clock::now();
  const pid_t reference_run = start_korva(dir, {"yig.inp"});
  const int reference_status = wait_status(reference_run);
  const double whole_run = std::chrono::duration<double>(Clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(reference_status) && WEXITSTATUS(reference_status) == 0);
  std::map<std::string, std::string> reference;
  for (const Output& o : yig_outputs()) reference[o.name] = slurp(dir / o.name);

  std::mt19937 random(20270103);
  std::uniform_real_distribution<double> delay(0.0, 1.1 * whole_run);
  std::map<std::string, int> kept, made;
  for (int i = 0; i < 50; ++i) {
    for (const Output& o : yig_outputs()) spill(dir / o.name, "earlier " + o.name + "\n");
    const pid_t pid = start_korva(dir, {"yig.inp"});
    std::this_thread::sleep_for(std::chrono::duration<double>(delay(random)));
    ::kill(pid, SIGKILL);
    wait_status(pid);
    // Orphaned children (Ghostscript) must have ended with the run.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(500);
    while (true) {
      const pid_t orphan = ::waitpid(-1, nullptr, WNOHANG);
      if (orphan < 0) break;  // none left
      ASSERT_LT(Clock::now(), deadline) << "a child process outlived the killed run";
      if (orphan == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const Output& o : yig_outputs()) {
      const std::string text = slurp(dir / o.name);
      if (text == "earlier " + o.name + "\n") {
        ++kept[o.name];
        continue;
      }
      ++made[o.name];
      EXPECT_TRUE(o.whole(text, reference[o.name])) << o.name << " cut or damaged after a kill, run " << i << ", "
                                                    << text.size() << " bytes";
    }
  }
  // Both outcomes were seen for the run's own files, so the kills did fall inside the run.
  EXPECT_GT(kept["yig.ps"], 0);
  EXPECT_GT(made["yig.ps"], 0);
  // One more whole run removes the temporary files the killed runs left.
  ASSERT_EQ(WEXITSTATUS(wait_status(start_korva(dir, {"yig.inp"}))), 0);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".korva-"), std::string::npos) << e.path();
}

// A pseudo-terminal's program output, read until the program ends.
struct TerminalRun {
  int status = 0;
  std::string output;
};

// Runs the program on a pseudo-terminal and, `after` seconds in, types Ctrl-C (`send_ctrl_c`)
// or sends SIGTERM.
TerminalRun run_on_terminal(const fs::path& cwd, const std::vector<std::string>& args, double after,
                            bool send_ctrl_c) {
  std::vector<std::string> all{KORVA_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun r;
  wait_for_handler(pid, send_ctrl_c ? SIGINT : SIGTERM);
  const Clock::time_point signal_at =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
  bool signalled = false;
  while (true) {
    if (!signalled && Clock::now() >= signal_at) {
      if (send_ctrl_c) {
        const char ctrl_c = 3;
        EXPECT_EQ(::write(master, &ctrl_c, 1), 1);
      } else {
        ::kill(pid, SIGTERM);
      }
      signalled = true;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buffer[512];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the program has ended (EIO)
      r.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(master);
  r.status = wait_status(pid);
  return r;
}

class TerminalStop : public ::testing::TestWithParam<bool> {};

// A long run (the near-limit bench deck) stopped from its terminal: exit 130 for Ctrl-C, 143
// for SIGTERM; the report says the run was stopped, the earlier page and .cal are unchanged,
// no file is empty, and the progress line is ended.
TEST_P(TerminalStop, StopsTheRunAndKeepsEarlierFiles) {
  const bool ctrl_c = GetParam();
  const fs::path dir = test_dir();
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "bench" / "decks" / "near_limit.inp", dir / "near_limit.inp");
  spill(dir / "near_limit.ps", "earlier page\n");
  spill(dir / "near_limit.cal", "earlier scan\n");
  spill(dir / "near_limit.out", "earlier report\n");
  const Clock::time_point t0 = Clock::now();
  const TerminalRun r = run_on_terminal(dir, {"--threads", "2", "near_limit.inp"}, 0.8, ctrl_c);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), ctrl_c ? 130 : 143) << r.output;
  EXPECT_LT(seconds, 5.0) << "the stop took too long";
  EXPECT_EQ(slurp(dir / "near_limit.ps"), "earlier page\n");
  EXPECT_EQ(slurp(dir / "near_limit.cal"), "earlier scan\n");
  const std::string report = slurp(dir / "near_limit.out");
  EXPECT_NE(report.find("the run was stopped on request"), std::string::npos) << report;
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
    EXPECT_EQ(e.path().filename().string().find(".korva-"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(ends_with(r.output, "\n")) << r.output;
  EXPECT_NE(r.output.find(ctrl_c ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalStop, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "CtrlC" : "Sigterm"); });

// A second Ctrl-C ends the run at once (or the first has stopped it already): exit 130, the
// earlier page as it was, the report the earlier one or the stopped run's, no temporary file.
TEST(StoppedRuns, SecondCtrlCEndsAtOnce) {
  const fs::path dir = test_dir();
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "bench" / "decks" / "near_limit.inp", dir / "near_limit.inp");
  spill(dir / "near_limit.ps", "earlier page\n");
  spill(dir / "near_limit.out", "earlier report\n");
  const pid_t pid = start_korva(dir, {"--threads", "1", "near_limit.inp"});
  wait_for_handler(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::microseconds(200));  // two pending signals would be one
  ::kill(pid, SIGINT);
  const int status = wait_status(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(slurp(dir / "near_limit.ps"), "earlier page\n");
  const std::string report = slurp(dir / "near_limit.out");
  EXPECT_TRUE(report == "earlier report\n" ||
              ends_with(report, "the run was stopped on request; no calculated scan and no page were written\n"))
      << report;
  EXPECT_FALSE(fs::exists(dir / "near_limit.cal"));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".korva-"), std::string::npos) << e.path();
}

// A map and a fit end on SIGINT and SIGTERM too: 130 and 143, the earlier page and deck kept.
TEST(StoppedRuns, MapAndFitEndOnSignals) {
  const fs::path dir = test_dir();
  spill(dir / "map.inp", example_deck("si222_map.inp"));
  spill(dir / "map_map.ps", "earlier map\n");
  const pid_t map = start_korva(dir, {"map", "map.inp", "--energy", "7:9:0.0001", "--threads", "1", "--no-convert", "--force"});
  wait_for_handler(map, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ::kill(map, SIGINT);
  const int map_status = wait_status(map);
  ASSERT_TRUE(WIFEXITED(map_status));
  EXPECT_EQ(WEXITSTATUS(map_status), 130);
  EXPECT_EQ(slurp(dir / "map_map.ps"), "earlier map\n");

  for (const char* f : {"si222ag2_obs.inp", "si222ag2_fit.obs"})
    fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / f, dir / f);
  spill(dir / "si222ag2_obs_fit.ps", "earlier fit page\n");
  const pid_t fit = start_korva(dir, {"fit", "si222ag2_obs.inp", "--measured", "si222ag2_fit.obs", "--free",
                                      "psi0,scale,background,diverp", "--no-convert", "-o", "fitted.inp"});
  wait_for_handler(fit, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(fit, SIGTERM);
  const int fit_status = wait_status(fit);
  ASSERT_TRUE(WIFEXITED(fit_status));
  EXPECT_EQ(WEXITSTATUS(fit_status), 143);
  EXPECT_EQ(slurp(dir / "si222ag2_obs_fit.ps"), "earlier fit page\n");
  EXPECT_FALSE(fs::exists(dir / "fitted.inp"));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".korva-"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace korva::testing

// Whole runs of the program (separate processes): wall time, peak memory, threads, and the
// numpy reading of the same formulas, measured side by side.
#include "whole_run_bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/deck.h"
#include "run/run_state.h"
#include "textio/units.h"

// Times whole processes on a temporary copy of a deck's directory: the korva program at several
// thread counts and a Python reading of the same crystal. Each report function makes the copy,
// starts the processes one after another through run_process, gathers their times and peaks,
// prints a summary and normally removes the copy. The copy's name depends only on this process's
// id, and run_process changes the working directory of the whole process for a moment, so the
// reports have to be called in turn and not from several threads.
extern char** environ;

namespace korva::bench {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, so equal strings mean equal files. A file that cannot
// be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes its own copy, so the caller's vector keeps its run order. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3. An empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The crystal and scan of the deck as the numpy reading reads them.
bool write_crystal(const std::string& deck_file, const fs::path& out) {
  RunState d;
  std::ifstream in(deck_file);
  textio::StreamSource source(in);
  DeckTrail trail;
  // The output is opened only after this test, so a deck that cannot be read leaves no crystal
  // file behind.
  if (!read_deck_items_1_to_10(d, source, trail)) return false;
  std::ofstream f(out);
  // The file carries no labels: values are known by position alone, and each count stands before
  // the rows it governs. A change of order or a new value here must be matched in the script that
  // reads it.
  f << d.cell.a << ' ' << d.cell.b << ' ' << d.cell.c << ' ' << d.cell.alpha << ' ' << d.cell.beta << ' '
    << d.cell.gamma << '\n'
    << d.beam.alam1 << '\n'
    << d.primary.h << ' ' << d.primary.k << ' ' << d.primary.l << '\n'
    << d.scan.psia << ' ' << d.scan.psie << ' ' << d.scan.zsw << '\n'
    << d.symmetry.ic << ' ' << d.symmetry.ns << '\n';
  for (int n = 0; n < d.symmetry.ns; ++n) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) f << d.symmetry.symr[n][i][j] << ' ';
    f << '\n';
  }
  // The translations follow in a block of their own, after all the matrices and in the same
  // operator order, so row n here belongs to matrix n above.
  for (int n = 0; n < d.symmetry.ns; ++n)
    f << d.symmetry.symt[n][0] << ' ' << d.symmetry.symt[n][1] << ' ' << d.symmetry.symt[n][2] << '\n';
  f << d.atoms.count() << '\n';
  for (int a = 0; a < d.atoms.count(); ++a) {
    f << d.atoms.fnr[a] << ' ' << d.atoms.afact[a];
    for (float v : d.atoms.xa[a]) f << ' ' << v;
    for (float v : d.atoms.bt[a]) f << ' ' << v;
    f << '\n';
  }
  f << d.tables.count() << '\n';
  for (int j = 0; j < d.tables.count(); ++j) {
    for (float v : d.tables.formfa[j]) f << v << ' ';
    f << d.tables.fjs[j] << ' ' << d.tables.fj2s[j] << '\n';
  }
  // The wavelength passes of the run (the first one's wavelength is the one above): count, then
  // each pass's wavelength and weight.
  const int passes = d.beam.radkind == 0 ? 2 : 1;
  // The first wavelength is written a second time so that each pass has a complete row. With
  // radkind 0 the block is "2" and two rows, otherwise "1" and one row.
  f << passes << '\n' << d.beam.alam1 << ' ' << d.beam.flam1 << '\n';
  if (passes == 2) f << d.beam.alam2 << ' ' << d.beam.flam2 << '\n';
  return true;
}

// Copies the regular files beside the deck, without subdirectories, so that runs find the deck's
// companions and write their output away from the originals. A second call in the same process
// gets the same path and overwrites files of the same name.
fs::path copy_example(const std::string& deck_file) {
  const fs::path dir = fs::temp_directory_path() / ("korva_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(fs::path(deck_file).parent_path()))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  return dir;
}

// The count of events the program added to its scan, from the report's line after
// "Number of multiple diffraction events in the 360 degree psi-scan"; "" when absent.
std::string scan_event_count(const fs::path& report) {
  std::ifstream in(report);
  // Set while the line just read was the heading, so the next pass parses the line below it. That
  // pass returns whatever it finds, so only the first heading counts.
  bool next = false;
  for (std::string line; std::getline(in, line);) {
    if (next) {
      const auto colon = line.rfind(':');
      if (colon == std::string::npos) return "";
      std::istringstream value(line.substr(colon + 1));
      long long n = 0;
      // Going through a number drops padding and trailing text: "added :   1234 events" gives
      // "1234". Text that is no number gives "".
      return value >> n ? std::to_string(n) : "";
    }
    next = line.find("Number of multiple diffraction events in the 360 degree psi-scan") != std::string::npos;
  }
  return "";
}

}  // namespace

// Starts the command in `directory`, waits for it and fills in times, success and, if asked, peak
// memory. The first word must be a path, because posix_spawn does not search PATH. If the process
// cannot be started, the result is returned as constructed.
ProcessRun run_process(const std::vector<std::string>& command, const std::string& directory, Measure measure) {
  ProcessRun r;
  // The peak memory through /usr/bin/time: a spawned child would inherit this program's own
  // peak in its rusage.
  const bool peak_wanted = measure == Measure::TimeAndPeak;
  const fs::path peak_file = fs::temp_directory_path() / ("korva_bench_peak_" + std::to_string(getpid()));
  std::vector<std::string> argv;
  // The figure goes to a file of its own because the child's standard error is discarded below.
  if (peak_wanted) argv = {"/usr/bin/time", "-f", "%M", "-o", peak_file.string()};
  argv.insert(argv.end(), command.begin(), command.end());
  std::vector<char*> args;
  // These pointers lead into the strings of argv, which must therefore stay unchanged until the
  // spawn. The null pointer after them ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path cwd = fs::current_path();
  // The child inherits the working directory at the spawn. It is put back right after, before the
  // result is tested, so a failed start restores it too.
  fs::current_path(directory);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  fs::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  rusage usage{};
  // The usage covers the child and the descendants it has waited for, so the program's CPU time is
  // counted even when it runs under /usr/bin/time.
  wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Death by a signal counts as failure, as does a nonzero exit code.
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  if (!peak_wanted) return r;
  std::ifstream peak(peak_file);
  double kb = 0;
  // For a failing command, time writes a line of text first. The number is then not read and the
  // peak comes out as 0.
  peak >> kb;
  // %M is in kilobytes: 51200 gives 50 MB.
  r.peak_mb = kb / 1024.0;
  fs::remove(peak_file);
  return r;
}

void report_whole_runs(const std::string& deck_file, int pairs) {
  const fs::path dir = copy_example(deck_file);
  const std::string deck = (dir / fs::path(deck_file).filename()).string();
  const fs::path crystal = dir / "crystal.txt";
  if (!write_crystal(deck_file, crystal)) {
    std::printf("\nwhole runs: %s not read\n", deck_file.c_str());
    return;
  }
  std::vector<double> korva_s, numpy_s, numpy_all_s, korva1_s;
  double peak = 0;
  bool ok = true;
  std::string scan_events;
  const std::vector<std::string> reading{"/usr/bin/python3", KORVA_SOURCE_DIR "/bench/numpy_reading.py",
                                         crystal.string()};
  // The program's runs are short, and a moment's load on a shared machine moves a single one by
  // a fifth: several beside each reading, all taken into the medians. Every run is timed alone
  // (the start of /usr/bin/time, some milliseconds, would be a tenth of it); the peak memory
  // comes from one run more through it.
  constexpr int kKorvaRunsPerPair = 5;
  // With pairs = 3 this makes 15 timed runs for each of the two thread settings, 3 runs for the
  // peak and 3 of each reading. Alternating them spreads a slow change in machine load over both
  // sides of the ratio.
  for (int i = 0; i < pairs; ++i) {
    for (int run = 0; run < kKorvaRunsPerPair; ++run) {
      const ProcessRun k = run_process({KORVA_CLI, "--no-convert", "--quiet", deck}, dir.string(), Measure::TimeOnly);
      const ProcessRun k1 = run_process({KORVA_CLI, "--no-convert", "--quiet", "--threads", "1", deck}, dir.string(),
                                        Measure::TimeOnly);
      ok = ok && k.ok && k1.ok;
      korva_s.push_back(k.seconds);
      korva1_s.push_back(k1.seconds);
    }
    const ProcessRun p = run_process({KORVA_CLI, "--no-convert", "--quiet", deck}, dir.string());
    ok = ok && p.ok;
    peak = std::max(peak, p.peak_mb);
    // The numpy reading adds as many events to its scan as the program's report says it added;
    // the second reading adds every event, as the first version of this benchmark did.
    if (scan_events.empty()) scan_events = scan_event_count(fs::path(deck).replace_extension(".out"));
    std::vector<std::string> same_events = reading;
    // The count is passed as the last argument. While it is unknown, both readings run the same
    // command.
    if (!scan_events.empty()) same_events.push_back(scan_events);
    ProcessRun n = run_process(same_events, dir.string(), Measure::TimeOnly);
    ProcessRun n_all = run_process(reading, dir.string(), Measure::TimeOnly);
    ok = ok && n.ok && n_all.ok;
    numpy_s.push_back(n.seconds);
    numpy_all_s.push_back(n_all.seconds);
  }
  std::printf("\nwhole runs of %s (whole processes; medians of %d numpy readings and of %d runs of korva, %d beside "
              "each reading)%s\n",
              fs::path(deck_file).filename().c_str(), pairs, pairs * kKorvaRunsPerPair, kKorvaRunsPerPair,
              ok ? "" : "  SOME RUN FAILED");
  std::printf("  korva, all threads              : %8.3f s, peak %.1f MB\n", median(korva_s), peak);
  std::printf("  korva, one thread               : %8.3f s (all threads / one: %.3f)\n", median(korva1_s),
              median(korva_s) / median(korva1_s));
  std::printf("  numpy reading, the program's %s scan events: %8.3f s\n",
              scan_events.empty() ? "(count unknown)" : scan_events.c_str(), median(numpy_s));
  // For example, 0.4 s against 10 s gives 0.04, within the goal.
  std::printf("  ratio korva / numpy             : %8.4f (goal: at most 0.05)\n", median(korva_s) / median(numpy_s));
  std::printf("  numpy reading, every event in the scan: %8.3f s (ratio %.4f)\n", median(numpy_all_s),
              median(korva_s) / median(numpy_all_s));
  std::fflush(stdout);
  // The variable only has to exist, whatever its value, for the copy to be kept.
  if (std::getenv("KORVA_BENCH_KEEP") != nullptr)
    std::printf("  (kept: %s)\n", dir.c_str());
  else
    fs::remove_all(dir);
}

void report_threads(const std::string& deck_file, double goal_two_threads_s) {
  const fs::path dir = copy_example(deck_file);
  const std::string deck = (dir / fs::path(deck_file).filename()).string();
  const std::string stem = fs::path(deck_file).stem().string();
  constexpr int kRuns = 3;
  std::printf("\n%s by threads (whole processes, medians of %d runs)\n", fs::path(deck_file).filename().c_str(), kRuns);
  std::string first_report, first_cal;
  bool same = true;
  // One thread must come first: its report and .cal text are the reference for the other counts.
  for (int threads : {1, 2, 3}) {
    // Each thread count has its own report name, such as deck_2.out. Its three runs overwrite one
    // another, so the last one is compared.
    const std::string report = (dir / (stem + "_" + std::to_string(threads) + ".out")).string();
    std::vector<double> seconds;
    double peak_mb = 0;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
      const ProcessRun r = run_process(
          {KORVA_CLI, "--no-convert", "--quiet", "--threads", std::to_string(threads), deck, report}, dir.string());
      seconds.push_back(r.seconds);
      peak_mb = std::max(peak_mb, r.peak_mb);
      ok = ok && r.ok;
    }
    std::string text = slurp(report), cal;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".cal") cal = slurp(e.path());
    // The report's date, time and CPU-time lines differ from run to run.
    std::string kept;
    // A line holding one of these words is dropped whole, so a difference elsewhere on that line
    // does not show in the comparison.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.find("CPU-time") == std::string::npos && line.find("Date") == std::string::npos &&
          line.find("Time") == std::string::npos && line.find("time") == std::string::npos)
        kept += line + '\n';
    if (threads == 1) {
      first_report = kept;
      first_cal = cal;
    } else {
      // Once false it stays false. Failed runs are not counted here but marked on their own row.
      same = same && kept == first_report && cal == first_cal;
    }
    std::printf("  %d thread%s: %8.3f s, peak %.1f MB%s", threads, threads == 1 ? " " : "s", median(seconds), peak_mb,
                ok ? "" : "  FAILED");
    // A goal of zero or less means none is set, and the note is left out.
    if (threads == 2 && goal_two_threads_s > 0) std::printf(" (goal: at most %.2f s)", goal_two_threads_s);
    std::printf("\n");
  }
  std::printf("  report and .cal equal for 1, 2, 3 threads: %s\n", same ? "yes" : "NO");
  std::fflush(stdout);
  fs::remove_all(dir);
}

void report_peak_memory(const std::string& deck_file, double goal_mb) {
  const fs::path dir = copy_example(deck_file);
  const std::string deck = (dir / fs::path(deck_file).filename()).string();
  // Leaves the measure at its default and relies on that including the peak, as peak_mb is printed
  // below.
  const ProcessRun r = run_process({KORVA_CLI, "--no-convert", "--quiet", deck}, dir.string());
  std::printf("\n%s, all threads (one whole process)\n", fs::path(deck_file).filename().c_str());
  std::printf("  wall time                       : %8.1f s%s\n", r.seconds, r.ok ? "" : "  FAILED");
  std::printf("  peak memory                     : %8.1f MB (goal: at most %.0f MB)\n", r.peak_mb, goal_mb);
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace korva::bench

// Work that may crash or hang (a library reading a damaged file) run in a child process with
// a time and a memory limit; its answer comes back as bytes.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace korva::scans {

struct IsolationLimits {
  int seconds = 10;                        // wall-clock time the child may take
  std::size_t memory = std::size_t{1} << 30;  // address space the child may add, bytes
};

enum class IsolatedOutcome {
  Answered,   // the child ran to its end and its answer is in `answer`
  Killed,     // the child was ended by a signal (`code`: the signal)
  Failed,     // the child ended with a status other than 0 (`code`), or without its answer
  TimedOut,   // the child took longer than the limit and was killed
  NotStarted  // no child could be made (`code`: errno)
};

struct IsolatedResult {
  IsolatedOutcome outcome = IsolatedOutcome::NotStarted;
  int code = 0;
  std::string answer;
};

// Runs `work` in a child process (fork; the child runs only `work`, writes its answer and
// ends with _exit, so it takes no lock another thread of the caller may hold except the
// allocator's, which fork keeps usable). The child's standard output and error go nowhere.
IsolatedResult run_isolated(const std::function<std::string()>& work, const IsolationLimits& limits);

// Why the isolated work gave no answer, for a message ("killed by signal 11", "did not finish
// within 10 s", ...).
std::string isolation_failure(const IsolatedResult& r, const IsolationLimits& limits);

}  // namespace korva::scans

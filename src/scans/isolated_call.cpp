// Work that may crash or hang (a library reading a damaged file) run in a child process with
// a time and a memory limit; its answer comes back as bytes.
#include "scans/isolated_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace korva::scans {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimited = false;  // the sanitizers reserve far more than any limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// The answer is framed by its length, so that a cut answer is told from a whole one even
// when the child's exit status cannot be had.
constexpr std::size_t kFrame = sizeof(std::uint64_t);

// Address space of this process now, bytes (0 when unknown).
std::size_t address_space_now() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return 0;
  unsigned long pages = 0;
  const bool read = std::fscanf(f, "%lu", &pages) == 1;
  std::fclose(f);
  return read ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Only the answer's pipe stays open in the child (other threads' pipes would otherwise wait
// for this child too), and its output goes nowhere.
void prepare_child(int answer_fd, std::size_t address_space, int seconds) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
  }
#ifdef SYS_close_range
  if (answer_fd > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(answer_fd - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(answer_fd + 1), ~0u, 0u);
#endif
  // A fault ends the child at once: no handler of the caller (a crash reporter, a sanitizer)
  // runs in a copy of a process whose other threads are gone.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, SIG_DFL);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const rlimit cpu{static_cast<rlim_t>(seconds + 1), static_cast<rlim_t>(seconds + 2)};
  ::setrlimit(RLIMIT_CPU, &cpu);
  if (kAddressSpaceLimited && address_space > 0) {
    const rlimit as{address_space, address_space};
    ::setrlimit(RLIMIT_AS, &as);
  }
}

[[noreturn]] void child(const std::function<std::string()>& work, int answer_fd, std::size_t address_space,
                        int seconds) {
  prepare_child(answer_fd, address_space, seconds);
  int status = 0;
  try {
    const std::string answer = work();
    const std::uint64_t size = answer.size();
    char frame[kFrame];
    std::memcpy(frame, &size, kFrame);
    if (!write_all(answer_fd, frame, kFrame) || !write_all(answer_fd, answer.data(), answer.size())) status = 2;
  } catch (...) {
    status = 3;  // an exception (the memory limit reached, most likely)
  }
  ::_exit(status);
}

// Reads what the child writes until it closes the pipe or the deadline passes; false on timeout.
bool read_answer(int fd, std::chrono::steady_clock::time_point deadline, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked again
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return true;  // the child closed the pipe (ended)
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The child's exit status; -1 when it cannot be had (SIGCHLD ignored by the program).
int reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

IsolatedResult run_isolated(const std::function<std::string()>& work, const IsolationLimits& limits) {
  IsolatedResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.code = errno;
    return result;
  }
  const std::size_t now = address_space_now();
  const std::size_t address_space = now > 0 ? now + limits.memory : 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.code = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) child(work, fds[1], address_space, limits.seconds);
  ::close(fds[1]);
  std::string bytes;
  const bool ended = read_answer(fds[0], deadline, bytes);
  ::close(fds[0]);
  if (!ended) {
    ::kill(pid, SIGKILL);
    reap(pid);
    result.outcome = IsolatedOutcome::TimedOut;
    return result;
  }
  const int status = reap(pid);
  std::uint64_t size = 0;
  const bool whole = bytes.size() >= kFrame && (std::memcpy(&size, bytes.data(), kFrame), size == bytes.size() - kFrame);
  if (status != -1 && WIFSIGNALED(status)) {
    result.outcome = IsolatedOutcome::Killed;
    result.code = WTERMSIG(status);
  } else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    result.outcome = IsolatedOutcome::Failed;
    result.code = WEXITSTATUS(status);
  } else if (!whole) {
    result.outcome = IsolatedOutcome::Failed;
    result.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    result.outcome = IsolatedOutcome::Answered;
    result.answer = bytes.substr(kFrame);
  }
  return result;
}

std::string isolation_failure(const IsolatedResult& r, const IsolationLimits& limits) {
  switch (r.outcome) {
    case IsolatedOutcome::Answered:
      return {};
    case IsolatedOutcome::Killed:
      return "killed by signal " + std::to_string(r.code) +
             (r.code == SIGXCPU ? " (its CPU time limit)" : r.code == SIGKILL ? " (out of memory?)" : "");
    case IsolatedOutcome::Failed:
      return r.code == 3 ? "it ran out of its " + std::to_string(limits.memory >> 20) + " MB of memory"
                         : "it ended with status " + std::to_string(r.code) + " before its answer";
    case IsolatedOutcome::TimedOut:
      return "did not finish within " + std::to_string(limits.seconds) + " s";
    case IsolatedOutcome::NotStarted:
      return "no process could be started for it (" + std::string(std::strerror(r.code)) + ")";
  }
  return {};
}

}  // namespace korva::scans

// The thread bound of the pool: requests capped at kThreadsPerCore per core, and a pool whose
// threads cannot all start ends the ones that did and says so, without hanging or aborting.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "engine/work_pool.h"

using namespace korva;

TEST(WorkPoolBounds, ThreadRequestsAreCappedAtFourPerCore) {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  EXPECT_EQ(most_threads(), kThreadsPerCore * cores);
  const struct {
    int asked, given;
  } cases[] = {{0, cores}, {1, 1}, {most_threads() - 1, most_threads() - 1}, {most_threads(), most_threads()},
               {most_threads() + 1, most_threads()}, {100000, most_threads()}, {2147483647, most_threads()}};
  for (const auto& c : cases) EXPECT_EQ(thread_count(c.asked), c.given) << c.asked;
  WorkPool pool(100000);
  EXPECT_EQ(pool.size(), most_threads());
  std::atomic<std::int64_t> sum{0};
  pool.run(1000, [&](std::int64_t i) { sum += i; });
  EXPECT_EQ(sum, 999 * 1000 / 2);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(WorkPoolBounds, APoolWhoseThreadsCannotStartEndsCleanly) {
  // In a child process whose address space leaves room for a few thread stacks only.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) ::_exit(10);
    std::fclose(f);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (48u << 20);
    const rlimit as{room, room};
    if (::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(11);
    try {
      WorkPool pool(std::max(64, most_threads()));  // 8 MB stacks: more than the room
      ::_exit(pool.size() < 64 ? 12 : 13);          // started all: the limit did not bite
    } catch (const std::system_error&) {
      ::_exit(0);  // the started threads were joined, no abort
    } catch (...) {
      ::_exit(14);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 13) GTEST_SKIP() << "thread stacks did not reach the address-space limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

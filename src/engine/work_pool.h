// A fixed set of worker threads that run the numbered tasks of one job at a time.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korva {

// The caller takes part in every job; tasks are handed out in ascending order as threads become
// free, so a task's result must depend only on its number (each task writes its own slot).
class WorkPool {
public:
  // threads in all, the caller included; 0: hardware concurrency. Throws std::system_error when
  // a thread cannot be started (the threads started before it have ended by then).
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }
  // Runs task(0) .. task(count - 1) and returns when all are done.
  void run(std::int64_t count, const std::function<void(std::int64_t)>& task);

private:
  void work();
  void stop_workers();
  void take_tasks();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(std::int64_t)>* task_ = nullptr;
  std::int64_t count_ = 0, next_ = 0, finished_ = 0;
  std::uint64_t job_ = 0;
  int busy_ = 0;
  bool quit_ = false;
};

// Most threads a run may ask for, per core: more only adds switching and can use up the
// machine's threads.
constexpr int kThreadsPerCore = 4;
// kThreadsPerCore times the hardware concurrency.
int most_threads();

// Threads for a request of n (0: hardware concurrency), at least 1 and at most most_threads().
int thread_count(int n);

}  // namespace korva

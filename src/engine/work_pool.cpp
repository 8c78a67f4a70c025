// A fixed set of worker threads that run the numbered tasks of one job at a time.
#include "engine/work_pool.h"

#include <algorithm>

namespace korva {

namespace {

int cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

}  // namespace

int most_threads() { return kThreadsPerCore * cores(); }

int thread_count(int n) {
  if (n > 0) return std::min(n, most_threads());
  return cores();
}

WorkPool::WorkPool(int threads) {
  const int n = thread_count(threads);
  workers_.reserve(static_cast<std::size_t>(n - 1));
  try {
    for (int t = 1; t < n; ++t) workers_.emplace_back([this] { work(); });
  } catch (...) {
    stop_workers();  // the threads that did start end before the pool goes away
    throw;
  }
}

WorkPool::~WorkPool() { stop_workers(); }

void WorkPool::stop_workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
  workers_.clear();
}

// Takes tasks of the current job until none is left.
void WorkPool::take_tasks() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < count_) {
    const std::int64_t i = next_++;
    lock.unlock();
    (*task_)(i);
    lock.lock();
    ++finished_;
  }
  if (finished_ == count_) done_.notify_all();
}

void WorkPool::work() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || job_ != seen; });
      if (quit_) return;
      seen = job_;
      ++busy_;
    }
    take_tasks();
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    if (busy_ == 0) done_.notify_all();
  }
}

void WorkPool::run(std::int64_t count, const std::function<void(std::int64_t)>& task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (std::int64_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    ++job_;
  }
  wake_.notify_all();
  take_tasks();
  std::unique_lock<std::mutex> lock(mutex_);
  // Every task finished and no worker still inside take_tasks of this job.
  done_.wait(lock, [&] { return finished_ == count_ && busy_ == 0; });
  task_ = nullptr;
}

}  // namespace korva

// Parts of a page drawn on several threads and written in their order, each as soon as it can be.
#include "plot/ordered_parts.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/work_pool.h"

namespace korva::plot {

namespace {

// What the threads share while they draw: which parts are finished, how many are written, and
// whether a thread is writing.
class PartQueue {
public:
  PartQueue(textio::OutputUnit& out, std::size_t count, std::size_t slots)
      : out_(&out), slots_(slots), texts_(count), finished_(count, false) {}

  // Waits until the slot of `part` is free: the part drawn in it before has been written.
  void wait_for_slot(std::size_t part) {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return written_ + slots_ > part; });
  }

  // Marks `part` finished with its text, then writes the parts that are next in order, unless
  // another thread is writing already (that thread then writes this one too).
  void finish(std::size_t part, std::string_view text) {
    std::unique_lock<std::mutex> lock(mutex_);
    texts_[part] = text;
    finished_[part] = true;
    if (writing_)
      return;
    writing_ = true;
    while (written_ < texts_.size() && finished_[written_]) {
      const std::string_view next = texts_[written_];
      lock.unlock();
      out_->put(next);
      lock.lock();
      ++written_;
      freed_.notify_all();
    }
    writing_ = false;
  }

private:
  textio::OutputUnit* out_;
  std::size_t slots_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::string_view> texts_;
  std::vector<bool> finished_;
  std::size_t written_ = 0;
  bool writing_ = false;
};

}  // namespace

void write_parts_in_order(textio::OutputUnit& out, std::size_t count, std::size_t slots, int threads,
                          const DrawPart& draw) {
  if (count == 0)
    return;
  slots = std::max<std::size_t>(slots, 1);
  PartQueue queue(out, count, slots);
  WorkPool pool(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(thread_count(threads)), count)));
  pool.run(static_cast<std::int64_t>(count), [&](std::int64_t i) {
    const auto part = static_cast<std::size_t>(i);
    queue.wait_for_slot(part);
    queue.finish(part, draw(part, part % slots));
  });
}

}  // namespace korva::plot

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "music/Worker.h"

namespace music {

// Shared by the worker and its thread, so that a thread left behind still has it.
struct Worker::Queue {
  const char* name = nullptr;  // the thread's
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  std::uint64_t posted = 0;
  std::uint64_t done = 0;
  bool closing = false;
  std::thread thread;

  void Serve() {
    pthread_setname_np(pthread_self(), name);
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return closing || !jobs.empty(); });
      if (jobs.empty()) return;
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job held goes outside the lock too
      lock.lock();
      ++done;
      changed.notify_all();
    }
  }
};

Worker::Worker(const char* name) : queue_(std::make_shared<Queue>()) { queue_->name = name; }

// A worker goes when the library does, at the end of the process. A job still
// running then hangs in a call that does not return (a sound server that stopped
// answering), and waiting for it would keep the program from ending; so the
// thread is detached and left to die with the process. That is safe because
// the thread touches nothing but its queue and what its jobs own, all of which
// it holds a share of itself.
Worker::~Worker() {
  std::unique_lock lock(queue_->mutex);
  queue_->closing = true;
  queue_->changed.notify_all();
  if (!queue_->thread.joinable()) return;
  std::thread thread = std::move(queue_->thread);
  const bool idle = queue_->done == queue_->posted;
  lock.unlock();
  if (idle) {
    thread.join();
  } else {
    thread.detach();
  }
}

void Worker::Post(std::function<void()> job) {
  std::unique_lock lock(queue_->mutex);
  if (!queue_->thread.joinable()) {
    try {
      queue_->thread = std::thread([queue = queue_] { queue->Serve(); });
    } catch (const std::system_error&) {
      ++queue_->posted;
      lock.unlock();
      job();
      lock.lock();
      ++queue_->done;
      queue_->changed.notify_all();
      return;
    }
  }
  queue_->jobs.push_back(std::move(job));
  ++queue_->posted;
  queue_->changed.notify_all();
}

bool Worker::WaitUntilDone(std::chrono::milliseconds timeout) {
  std::unique_lock lock(queue_->mutex);
  const std::uint64_t target = queue_->posted;
  return queue_->changed.wait_for(lock, timeout, [&] { return queue_->done >= target; });
}

}  // namespace music

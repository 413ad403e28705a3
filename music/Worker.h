// A thread of the sound library's own that runs jobs one after another, so that
// the caller of the four calls never waits for a sound server or a large file;
// and, where a job hangs (a sound server that stopped answering), a caller waits
// for it only until a deadline.
// Implementations: WorkerThread.cpp, and WorkerInline.cpp for builds without
// threads (a browser page without shared memory), where each job runs at once,
// on the caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace music {

class Worker {
 public:
  // `name` (a literal, at most 15 characters) names the thread, so that a list
  // of the program's threads (top -H, a debugger, /proc) shows which of the
  // library's is which, and whether there is one at all.
  explicit Worker(const char* name);
  // Lets jobs still queued run to their end, without waiting for them: see
  // WorkerThread.cpp for why that is safe.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues `job` behind the jobs posted before it. A job must not throw. Should
  // no thread be had (the system has none left to give), the job runs at once.
  void Post(std::function<void()> job);
  // Waits until every job posted so far has run, but no longer than `timeout`.
  // Returns whether they all have.
  bool WaitUntilDone(std::chrono::milliseconds timeout);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

}  // namespace music

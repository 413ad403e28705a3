#include "music/Worker.h"

namespace music {

// No threads: nothing ever waits in the background, so nothing is queued.
struct Worker::Queue {};

Worker::Worker(const char*) {}
Worker::~Worker() = default;

void Worker::Post(std::function<void()> job) { job(); }

bool Worker::WaitUntilDone(std::chrono::milliseconds) { return true; }

}  // namespace music

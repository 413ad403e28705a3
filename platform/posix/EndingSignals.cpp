#include "platform/posix/EndingSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include "common/Ending.h"

namespace vcl::backend::posix_signals {

namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

timespec EndingGrace() {
  using namespace std::chrono;
  const auto whole = duration_cast<seconds>(ending::kGrace);
  return {static_cast<std::time_t>(whole.count()), static_cast<long>(nanoseconds(ending::kGrace - whole).count())};
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// The watching thread tells the loop through a pipe: one byte, the signal's
// number. Writing to a pipe is all it does of the loop's business. The pipe is
// made once and kept for the life of the process, as the thread is; this is its
// end the loop reads, -1 while there is none.
int& ReadEnd() {
  static int end = -1;
  return end;
}

// The first signal asks the loop to end. If the process has not ended within the
// grace, it is stuck past the point where the loop could have helped, and so is
// a user who presses Ctrl+C twice: the process ends at once, teardown or not.
[[noreturn]] void Take(int pipeEnd) {
  const sigset_t set = EndingSignals();
  int first = 0;
  while (sigwait(&set, &first) != 0) {
  }
  const auto number = static_cast<unsigned char>(first);
  while (write(pipeEnd, &number, 1) < 0 && errno == EINTR) {
  }
  siginfo_t info{};
  const timespec grace = EndingGrace();
  timespec left = grace;
  int second = -1;
  const auto start = std::time(nullptr);
  while ((second = sigtimedwait(&set, &info, &left)) < 0 && errno == EINTR) {
    // Interrupted (by a debugger, say): wait out the rest of the grace, roughly.
    if (std::time(nullptr) - start > grace.tv_sec) break;
  }
  _exit(128 + (second > 0 ? second : first));
}

}  // namespace

// The thread lives as long as the process: it is detached, and holds nothing
// that goes before the process does.
int WatchEndingSignals() {
  static const int readable = [] {
    const sigset_t set = EndingSignals();
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    int ends[2];
    if (pipe(ends) != 0) return -1;
    // Read without waiting: the teardown looks for a signal that came after the loop.
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    ReadEnd() = ends[0];
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(Take, ends[1]).detach();
    return ends[0];
  }();
  return readable;
}

int TakeEndingSignal() {
  unsigned char number = 0;
  const int end = ReadEnd();
  return end >= 0 && read(end, &number, 1) == 1 ? number : 0;
}

}  // namespace vcl::backend::posix_signals

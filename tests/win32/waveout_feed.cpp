// The waveOut output on its own, with a renderer that numbers every frame it
// writes: nothing may be rendered before Start() or after Close(), the renderer
// never runs while another thread holds Lock(), and the frames come in one
// unbroken count. Run under Wine with a sound device; when the test's ALSA
// configuration captures the device to a file, the end-to-end script checks that
// the numbered frames arrived there in order and without gaps.
//
// Prints "PASS name" / "FAIL name: why" lines and a figure for the feeding rate;
// exits 77 when there is no sound device at all.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <span>
#include <thread>

#include "music/AudioOutput.h"

namespace {

int failures = 0;

void Check(bool ok, const char* name, const char* why = "") {
  std::printf(ok ? "PASS %s\n" : "FAIL %s: %s\n", name, why);
  if (!ok) ++failures;
}

struct Numbering {
  std::atomic<long long> nextFrame{0};
  std::atomic<int> calls{0};
  std::atomic<bool> lockedElsewhere{false};
  std::atomic<int> renderedWhileLocked{0};

  // Frame n carries n in two 15-bit halves, so any gap or repeat shows in a capture.
  void Render(std::span<std::int16_t> samples) {
    if (lockedElsewhere) ++renderedWhileLocked;
    long long n = nextFrame;
    for (std::size_t i = 0; i < samples.size() / 2; ++i, ++n) {
      samples[2 * i] = static_cast<std::int16_t>(n & 0x7FFF);
      samples[2 * i + 1] = static_cast<std::int16_t>((n >> 15) & 0x7FFF);
    }
    nextFrame = n;
    ++calls;
  }
};

}  // namespace

int main() {
  using namespace std::chrono_literals;
  {
    music::AudioOutput none;
    Check(!none.Open(0, 44100, [](std::span<std::int16_t>) {}), "device 0 is no sound and never opens");
    Check(!none.Open(99, 44100, [](std::span<std::int16_t>) {}), "a device that does not exist does not open");
  }

  Numbering numbering;
  music::AudioOutput output;
  if (!output.Open(-1, 44100, [&](std::span<std::int16_t> s) { numbering.Render(s); })) {
    std::printf("SKIP no sound device\n");
    return 77;
  }
  // The device is left open, not started, for a while: what is tested is that
  // time passing does not set it rendering.
  std::this_thread::sleep_for(300ms);
  Check(numbering.calls == 0, "nothing is rendered before Start");

  output.Start();
  const auto started = std::chrono::steady_clock::now();
  // Hold the lock now and then, as the sound library does while it changes modules.
  for (int i = 0; i < 150; ++i) {
    output.Lock();
    numbering.lockedElsewhere = true;
    std::this_thread::sleep_for(2ms);
    numbering.lockedElsewhere = false;
    output.Unlock();
    std::this_thread::sleep_for(18ms);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  output.Close();
  const long long framesAtClose = numbering.nextFrame;
  // Close returns once the device's thread is done; the device is then given
  // time in which nothing must happen: the time is the case, not a wait.
  std::this_thread::sleep_for(300ms);

  Check(numbering.calls > 0, "Start feeds the device");
  Check(numbering.renderedWhileLocked == 0, "the renderer waits for Lock holders");
  Check(numbering.nextFrame == framesAtClose, "nothing is rendered after Close");
  const double rate = static_cast<double>(framesAtClose) / seconds;
  std::printf("feeding rate %.0f frames/s over %.2f s (%d buffers of %lld frames rendered)\n", rate, seconds,
              numbering.calls.load(), numbering.calls ? framesAtClose / numbering.calls : 0);
  // A real device takes frames at 44100 a second; a capture into a file may take
  // them faster, never slower.
  Check(rate > 44100 * 0.9, "the device is fed at least at the playing rate");
  std::printf("frames %lld\n", framesAtClose);
  return failures == 0 ? 0 : 1;
}

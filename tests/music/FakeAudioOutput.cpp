/*
 * Implements music::AudioOutput without any sound hardware, along with the controls tests steer it
 * by. Both sides meet in one process-wide Device record guarded by its mutex. Opening and closing
 * count themselves in, then wait on the condition variable while their step is held. Open then
 * publishes a pointer to its renderer, Pull renders through it once Start has been called, and
 * closing withdraws it. The record outlives each test, so a test should begin with Reset.
 */
#include <condition_variable>
#include <mutex>

#include "FakeOutput.h"
#include "music/AudioOutput.h"

namespace {

struct Device {
  std::mutex mutex;
  std::condition_variable changed;
  // Both arrays are indexed by Index(): 0 for Open, 1 for Close.
  bool held[2] = {false, false};
  int entered[2] = {0, 0};
  bool openFails = false;
  bool started = false;
  music::Renderer* renderer = nullptr;  // of the open device
};

Device& TheDevice() {
  static Device device;
  return device;
}

int Index(fakeoutput::Step step) { return step == fakeoutput::Step::Open ? 0 : 1; }

// Counts the call in and waits while the test holds it; returns with the lock held.
std::unique_lock<std::mutex> EnterAndWait(fakeoutput::Step step) {
  Device& device = TheDevice();
  std::unique_lock lock(device.mutex);
  ++device.entered[Index(step)];
  device.changed.notify_all();
  // Waiting gives up the mutex, so the test can still call Release, Entered or IsOpen while a call
  // is held.
  device.changed.wait(lock, [&] { return !device.held[Index(step)]; });
  return lock;
}

}  // namespace

namespace music {

struct AudioOutput::State {
  Renderer renderer;
};

bool AudioOutput::Open(int, int rate, Renderer renderer) {
  // Has to come before the lock: replacing a live state further down would run StateDeleter, which
  // takes the same non-recursive mutex and would deadlock.
  Close();
  auto lock = EnterAndWait(fakeoutput::Step::Open);
  if (TheDevice().openFails) return false;
  state_.reset(new State{std::move(renderer)});
  rate_ = rate;
  TheDevice().renderer = &state_->renderer;
  return true;
}

void AudioOutput::Start() {
  std::lock_guard lock(TheDevice().mutex);
  if (state_ != nullptr) TheDevice().started = true;
}

void AudioOutput::StateDeleter::operator()(State* state) const {
  auto lock = EnterAndWait(fakeoutput::Step::Close);
  // Withdrawn under the lock before the state is deleted, so Pull cannot reach a freed renderer.
  TheDevice().renderer = nullptr;
  TheDevice().started = false;
  delete state;
}

void AudioOutput::Lock() {}
void AudioOutput::Unlock() {}

}  // namespace music

namespace fakeoutput {

void Hold(Step step) {
  std::lock_guard lock(TheDevice().mutex);
  TheDevice().held[Index(step)] = true;
}

void Release(Step step) {
  std::lock_guard lock(TheDevice().mutex);
  TheDevice().held[Index(step)] = false;
  TheDevice().changed.notify_all();
}

int Entered(Step step) {
  std::lock_guard lock(TheDevice().mutex);
  return TheDevice().entered[Index(step)];
}

bool WaitUntilEntered(Step step, int count, std::chrono::seconds timeout) {
  Device& device = TheDevice();
  std::unique_lock lock(device.mutex);
  return device.changed.wait_for(lock, timeout, [&] { return device.entered[Index(step)] >= count; });
}

void SetOpenFails(bool fails) {
  std::lock_guard lock(TheDevice().mutex);
  TheDevice().openFails = fails;
}

bool IsOpen() {
  std::lock_guard lock(TheDevice().mutex);
  return TheDevice().renderer != nullptr;
}

bool IsStarted() {
  std::lock_guard lock(TheDevice().mutex);
  return TheDevice().started;
}

std::optional<std::vector<std::int16_t>> Pull(std::size_t frames) {
  // Held while the block renders, so a close cannot free the renderer halfway through.
  std::lock_guard lock(TheDevice().mutex);
  if (TheDevice().renderer == nullptr || !TheDevice().started) return std::nullopt;
  std::vector<std::int16_t> samples(frames * 2);
  (*TheDevice().renderer)(samples);
  return samples;
}

// Leaves renderer and started alone, since a device may still be open; closing it clears them.
void Reset() {
  std::lock_guard lock(TheDevice().mutex);
  Device& device = TheDevice();
  device.held[0] = device.held[1] = false;
  device.entered[0] = device.entered[1] = 0;
  device.openFails = false;
  device.changed.notify_all();
}

}  // namespace fakeoutput

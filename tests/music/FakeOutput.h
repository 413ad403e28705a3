// A stand-in for the platform's output device (FakeAudioOutput.cpp) whose Open
// and Close wait until the test lets them through, as a sound server that has
// stopped answering makes them wait; and whose "device thread" is the test
// itself, pulling blocks from the renderer when it likes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fakeoutput {

enum class Step { Open, Close };

// From now on, calls of `step` wait until Release(step).
void Hold(Step step);
void Release(Step step);
// How many calls of `step` have begun, held or not.
int Entered(Step step);
// Waits until that count reaches `count`; false when `timeout` passed first.
bool WaitUntilEntered(Step step, int count, std::chrono::seconds timeout);
// Whether Open should fail once it is let through.
void SetOpenFails(bool fails);
// A device is open (Open returned true, its Close has not finished).
bool IsOpen();
bool IsStarted();
// One block rendered as the device's own thread would render it; nothing while
// no device is open and started.
std::optional<std::vector<std::int16_t>> Pull(std::size_t frames);
// Releases everything and forgets the counts.
void Reset();

}  // namespace fakeoutput

// How long the program takes to end, shared out between the parts that may have
// to wait on the way: values that parts knowing nothing of each other (the
// window system's layer, the sound library) both keep to.
#pragma once

#include <chrono>

namespace ending {

// The longest one step of the teardown waits on something outside the program
// (a device whose sound server has stopped answering) before giving up on it.
inline constexpr std::chrono::milliseconds kLongestWait{750};

// After an ending signal, how long the program has to end by itself before the
// process is ended regardless: the longest wait and the rest of the teardown,
// within the two seconds a user waits.
inline constexpr std::chrono::milliseconds kGrace = kLongestWait + std::chrono::milliseconds{750};
static_assert(kGrace < std::chrono::seconds{2});

}  // namespace ending

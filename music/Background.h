// What the four calls leave running in the background, for those who must know
// when it has finished: the library's tests. The program itself never waits.
#pragma once

#include <chrono>

namespace music {

// Waits until the device that BASS_Init began to open has opened (or failed
// to), every module file BASS_MusicLoad began to read is loaded (or refused),
// and every device BASS_Free closed is closed; each of the two waits lasts no
// longer than `timeout`. Returns whether all that has happened.
bool SettleBackgroundWork(std::chrono::milliseconds timeout);

// Whether the library plays through an open device: false before BASS_Init's
// device has opened, when it could not, and with device 0.
bool DeviceOpen();

}  // namespace music

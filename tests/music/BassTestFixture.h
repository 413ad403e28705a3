// Runs the sound library against SDL's disk driver (the test's environment
// sets SDL_AUDIODRIVER=disk and SDL_DISKAUDIODELAY=0), so what the library
// played can be read back from a file, faster than real time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "SoundTestSupport.h"
#include "music/Background.h"
#include "music/Bass.h"

class BassTest : public testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.Path());
    capturePath_ = scratch_.Path() / "capture.raw";
    setenv("SDL_DISKAUDIOFILE", capturePath_.c_str(), 1);
    shortModule_ = soundtest::ReadBytes(kShortModulePath);
    soundtest::WriteBytes(app_facts::kModuleName, shortModule_);
  }

  void TearDown() override {
    BASS_Free();
    std::filesystem::current_path(previousDirectory_);
  }

  // Plays `handle` and lets the output run until `frames` frames from its
  // first sound on have reached the disk, then frees the library and returns
  // them (nothing, if it never sounded). The device opens once the module
  // plays and writes silence until the library starts it; with no delay on
  // the disk, that silence runs on for as long as the library's device thread
  // is kept off the processor, which on a busy machine can outlast the whole
  // count. So the count starts where the file's sound does. The margin covers
  // the file's write buffer and the blocks in flight.
  std::vector<std::int16_t> PlayAndCapture(HMUSIC handle, std::size_t frames) {
    EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
    EXPECT_TRUE(BASS_MusicPlay(handle));
    std::uintmax_t silentBytes = 0;  // of the file's start, as far as it has been looked at
    bool soundFound = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!soundFound) {
        const auto more = ReadCapture(silentBytes);
        const auto sound = soundtest::FromFirstSound(more);
        silentBytes += (more.size() - sound.size()) * 2;
        soundFound = !sound.empty();
      }
      if (soundFound && CaptureSize() >= silentBytes + (frames + kMarginFrames) * 4) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    BASS_Free();
    if (!soundFound) return {};
    return ReadCapture(silentBytes, frames * 4);
  }

  std::uintmax_t CaptureSize() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(capturePath_, error);
    return error ? 0 : size;
  }

  // The capture's whole frames from byte `offset` on, at most `limit` bytes
  // of them, as far as the file goes when called: a device left running
  // writes faster than a sanitized build reads, so a read to the end might
  // never end.
  std::vector<std::int16_t> ReadCapture(std::uintmax_t offset,
                                        std::uintmax_t limit = std::numeric_limits<std::uintmax_t>::max()) const {
    const std::uintmax_t size = CaptureSize();
    if (size <= offset) return {};
    std::vector<std::int16_t> samples(std::min(size - offset, limit) / 4 * 2);
    std::ifstream file(capturePath_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    samples.resize(static_cast<std::size_t>(file.gcount()) / 4 * 2);
    return samples;
  }

  static constexpr std::size_t kMarginFrames = 3 * 8192;

  soundtest::ScratchDirectory scratch_;
  std::filesystem::path previousDirectory_;
  std::filesystem::path capturePath_;
  std::vector<std::byte> shortModule_;
};

// libopenmpt's volume ramps round a little differently depending on how many
// frames are rendered per call (the output asks for a block at a time), by
// at most one step of the last bit.
constexpr int kChunkRoundingSteps = 1;

// Where two sample runs first differ by more than that within their first
// `count` samples; -1 when they agree there.
inline long FirstDifference(std::span<const std::int16_t> a, std::span<const std::int16_t> b, std::size_t count) {
  if (a.size() < count || b.size() < count) return 0;
  for (std::size_t i = 0; i < count; ++i)
    if (std::abs(a[i] - b[i]) > kChunkRoundingSteps) return static_cast<long>(i);
  return -1;
}

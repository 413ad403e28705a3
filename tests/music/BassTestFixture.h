// Runs the sound library against SDL's disk driver (the test's environment
// sets SDL_AUDIODRIVER=disk and SDL_DISKAUDIODELAY=0), so what the library
// played can be read back from a file, faster than real time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    shortModule_ = soundtest::ReadBytes(MUSIC_TEST_SHORT_MODULE);
    soundtest::WriteBytes("hahaha.xm", shortModule_);
  }

  void TearDown() override {
    BASS_Free();
    std::filesystem::current_path(previousDirectory_);
  }

  // Plays `handle` and lets the output run until `frames` frames of it have
  // reached the disk, then frees the library and returns what was played
  // from its first sound on. The device opens in the background once the
  // module plays; the count starts from what the file held before (nothing,
  // unless an earlier module played). The margin covers the file's write
  // buffer and the blocks in flight.
  std::vector<std::int16_t> PlayAndCapture(HMUSIC handle, std::size_t frames) {
    EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
    const auto silentBytes = CaptureSize();
    EXPECT_TRUE(BASS_MusicPlay(handle));
    const std::uintmax_t wanted = silentBytes + (frames + kMarginFrames) * 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CaptureSize() < wanted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    BASS_Free();
    auto captured = ReadCapture();
    const auto music = soundtest::FromFirstSound(captured);
    return {music.begin(), music.begin() + static_cast<long>(std::min(music.size(), frames * 2))};
  }

  std::uintmax_t CaptureSize() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(capturePath_, error);
    return error ? 0 : size;
  }

  std::vector<std::int16_t> ReadCapture() const {
    std::vector<std::int16_t> samples;
    if (!std::filesystem::exists(capturePath_)) return samples;
    const auto bytes = soundtest::ReadBytes(capturePath_);
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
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

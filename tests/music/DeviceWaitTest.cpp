// The library over a device that takes its time: the calls must return while a
// sound server keeps the device from opening or closing, music must start once
// it opens, and BASS_Free must give up on a device that will not close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "FakeOutput.h"
#include "SoundTestSupport.h"
#include "WinterPiece.h"
#include "music/Background.h"
#include "music/Bass.h"
#include "music/ModuleBytes.h"

namespace {

using fakeoutput::Step;
using Clock = std::chrono::steady_clock;

// Long enough for a slow, busy machine; reaching it means something hangs.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr DWORD kLoopAndRamp = BASS_MUSIC_LOOP | BASS_MUSIC_RAMP;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class DeviceWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeoutput::Reset();
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.Path());
    soundtest::WriteBytes(app_facts::kModuleName, soundtest::ReadBytes(kShortModulePath));
  }

  void TearDown() override {
    fakeoutput::Reset();
    BASS_Free();
    EXPECT_TRUE(music::SettleBackgroundWork(kDeadline));
    std::filesystem::current_path(previousDirectory_);
  }

  // Pulls blocks as the device's thread would until one is not silent.
  static bool HearsMusic() {
    const auto start = Clock::now();
    while (Clock::now() - start < kDeadline) {
      const auto block = fakeoutput::Pull(1024);
      if (block && std::any_of(block->begin(), block->end(), [](std::int16_t s) { return s != 0; })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  static HMUSIC StartMusic() {
    EXPECT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    const HMUSIC music = BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
    EXPECT_NE(music, 0u);
    EXPECT_TRUE(BASS_MusicPlay(music));
    return music;
  }

  soundtest::ScratchDirectory scratch_;
  std::filesystem::path previousDirectory_;
};

TEST_F(DeviceWaitTest, CallsReturnWhileTheDeviceOpensAndMusicStartsOnceItHas) {
  fakeoutput::Hold(Step::Open);
  const auto start = Clock::now();
  StartMusic();
  std::printf("three calls returned in %.1f ms with the device held\n", MillisecondsSince(start));
  ASSERT_TRUE(fakeoutput::WaitUntilEntered(Step::Open, 1, kDeadline));
  EXPECT_FALSE(fakeoutput::IsOpen());
  EXPECT_FALSE(music::DeviceOpen());

  fakeoutput::Release(Step::Open);
  const auto released = Clock::now();
  EXPECT_TRUE(HearsMusic());
  std::printf("music heard %.1f ms after the device opened\n", MillisecondsSince(released));
  EXPECT_TRUE(music::DeviceOpen());
}

TEST_F(DeviceWaitTest, FreeGivesUpOnADeviceThatDoesNotCloseAndSilencesIt) {
  StartMusic();
  ASSERT_TRUE(HearsMusic());

  fakeoutput::Hold(Step::Close);
  const auto start = Clock::now();
  EXPECT_TRUE(BASS_Free());
  std::printf("BASS_Free returned after %.1f ms with the device held\n", MillisecondsSince(start));
  ASSERT_TRUE(fakeoutput::WaitUntilEntered(Step::Close, 1, kDeadline));
  // Given up on but not closed: should its thread render on, it hears nothing.
  ASSERT_TRUE(fakeoutput::IsOpen());
  const auto block = fakeoutput::Pull(4096);
  ASSERT_TRUE(block);
  EXPECT_TRUE(std::all_of(block->begin(), block->end(), [](std::int16_t s) { return s == 0; }));

  // Once the device lets go, it closes, and the library starts afresh.
  fakeoutput::Release(Step::Close);
  EXPECT_TRUE(music::SettleBackgroundWork(kDeadline));
  EXPECT_FALSE(fakeoutput::IsOpen());
  StartMusic();
  EXPECT_TRUE(HearsMusic());
}

TEST_F(DeviceWaitTest, FreeWhileTheDeviceStillOpensClosesItOnceOpen) {
  fakeoutput::Hold(Step::Open);
  StartMusic();
  ASSERT_TRUE(fakeoutput::WaitUntilEntered(Step::Open, 1, kDeadline));
  const auto start = Clock::now();
  EXPECT_TRUE(BASS_Free());
  std::printf("BASS_Free returned after %.1f ms with the device still opening\n", MillisecondsSince(start));
  EXPECT_FALSE(BASS_Free());

  fakeoutput::Release(Step::Open);
  EXPECT_TRUE(music::SettleBackgroundWork(kDeadline));
  EXPECT_EQ(fakeoutput::Entered(Step::Close), 1);
  EXPECT_FALSE(fakeoutput::IsOpen());
}

TEST_F(DeviceWaitTest, ADeviceThatCannotOpenLeavesTheLibrarySilentAndUsable) {
  fakeoutput::SetOpenFails(true);
  const HMUSIC music = StartMusic();
  EXPECT_TRUE(music::SettleBackgroundWork(kDeadline));
  EXPECT_FALSE(music::DeviceOpen());
  EXPECT_TRUE(BASS_MusicPlay(music));
  EXPECT_TRUE(BASS_Free());
}

// A module near the size cap takes seconds to read and decode; the load call
// must not take them, and the music starts once the module is ready.
TEST_F(DeviceWaitTest, ALargeModuleLoadsInTheBackground) {
  xm::Module module = winter::ComposeWinterPiece(true);
  xm::Instrument ballast = module.instruments.front();
  ballast.name = "ballast";
  const std::size_t room = static_cast<std::size_t>(music::kMaxModuleBytes) - (1 << 20);
  ballast.sample.frames.assign(room / sizeof(std::int16_t), 0);
  for (std::size_t i = 0; i < ballast.sample.frames.size(); i += 97)
    ballast.sample.frames[i] = static_cast<std::int16_t>(i);
  module.instruments.push_back(std::move(ballast));
  const auto bytes = xm::Write(module);
  ASSERT_LE(bytes.size(), music::kMaxModuleBytes);
  soundtest::WriteBytes(app_facts::kModuleName, bytes);

  const auto start = Clock::now();
  const HMUSIC music = StartMusic();
  std::printf("three calls returned in %.1f ms for a module of %.1f MiB\n", MillisecondsSince(start),
              static_cast<double>(bytes.size()) / (1 << 20));
  EXPECT_TRUE(HearsMusic());
  std::printf("music heard %.1f ms after the calls began\n", MillisecondsSince(start));
  EXPECT_TRUE(BASS_MusicPlay(music));
}

}  // namespace

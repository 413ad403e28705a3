// The calls' failures: each returns its failure value, quietly, and leaves
// the library usable.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "music/Background.h"
#include "music/CallChecks.h"
#include "music/ModuleBytes.h"

#include "BassTestFixture.h"
#include "tests/common/CaseName.h"

namespace {

constexpr DWORD kLoopAndRamp = BASS_MUSIC_LOOP | BASS_MUSIC_RAMP;

struct InitCase {
  const char* name;
  int device;
  DWORD rate;
  bool initialises;
  bool opensDevice;
};

class InitTest : public BassTest, public testing::WithParamInterface<InitCase> {};

// The device opens in the background, once a module plays and not before (SDL's
// disk driver makes its file as it opens): until then the library adds no work
// to the sound server. One that does not exist leaves the library initialised
// and silent.
TEST_P(InitTest, OpensOnlyDevicesAndRatesThatExistOnceAModulePlays) {
  EXPECT_EQ(BASS_Init(GetParam().device, GetParam().rate, 0, nullptr, nullptr) != 0, GetParam().initialises);
  const HMUSIC music = BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
  EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
  EXPECT_FALSE(music::DeviceOpen());
  EXPECT_FALSE(std::filesystem::exists(capturePath_));

  EXPECT_EQ(BASS_MusicPlay(music) != 0, GetParam().initialises);
  EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
  EXPECT_EQ(music::DeviceOpen(), GetParam().opensDevice);
}

// SDL's disk driver has the one default device, which is also its first.
INSTANTIATE_TEST_SUITE_P(
    Devices, InitTest,
    testing::Values(InitCase{"SystemDefault", -1, 44100, true, true}, InitCase{"NoSound", 0, 44100, true, false},
                    InitCase{"FirstDevice", 1, 44100, true, true},
                    InitCase{"SecondDeviceMissing", 2, 44100, true, false},
                    InitCase{"FarOutOfRange", 99, 44100, true, false},
                    InitCase{"BelowDefault", -2, 44100, false, false}, InitCase{"LowestRate", 1, 8000, true, true},
                    InitCase{"HighestRate", 1, 192000, true, true}, InitCase{"RateZero", 1, 0, false, false},
                    InitCase{"RateTooLow", 1, 7999, false, false}, InitCase{"RateTooHigh", 1, 192001, false, false},
                    InitCase{"NoSoundStillChecksRate", 0, 0, false, false}),
    CaseName<InitCase>);

// What is on disk as "bad.xm" (or the name itself, for a missing file or a
// directory), and whether the load should take it.
enum class BadInput {
  Missing,
  Empty,
  HeaderOnly,
  CutInSampleData,
  RandomBytes,
  Directory,
  OtherDirectory,
  OffsetPastEnd,
  RangePastEnd,
  MemoryWithoutLength,
  NullName,
  RateTooLow,
  Fifo,
  DevZeroThroughSymlink,
  SparseUnderTheCap,
  SparseOverTheCap,
  Sparse30GB,
  Unreadable,
  RangeSumWraps,
  MemoryRangeSumWraps
};

constexpr std::uint64_t kAnyAmount = std::numeric_limits<std::uint64_t>::max();
// Files that are endless, or too big to take, must be refused unread.
constexpr std::uint64_t kNothingMuch = 64 << 10;

struct LoadCase {
  const char* name;
  BadInput input;
  bool loads;
  std::uint64_t readsAtMost = kAnyAmount;
};

// Bytes this process has read from files so far, by any means.
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

void MakeSparseFile(const char* name, std::uint64_t size) {
  soundtest::WriteBytes(name, {});
  std::filesystem::resize_file(name, size);
}

class LoadFailureTest : public BassTest, public testing::WithParamInterface<LoadCase> {
 protected:
  HMUSIC Load(BadInput input) {
    const auto& module = shortModule_;
    const auto size = static_cast<DWORD>(module.size());
    switch (input) {
      case BadInput::Missing:
        return BASS_MusicLoad(false, "missing.xm", 0, 0, kLoopAndRamp, 0);
      case BadInput::Empty:
        soundtest::WriteBytes("bad.xm", {});
        break;
      case BadInput::HeaderOnly:
        soundtest::WriteBytes("bad.xm", std::span(module).first(60));
        break;
      case BadInput::CutInSampleData:
        soundtest::WriteBytes("bad.xm", std::span(module).first(module.size() * 3 / 4));
        break;
      case BadInput::RandomBytes: {
        std::mt19937 random(7);
        std::vector<std::byte> noise(module.size());
        for (auto& byte : noise) byte = static_cast<std::byte>(random());
        soundtest::WriteBytes("bad.xm", noise);
        break;
      }
      case BadInput::Directory:
        std::filesystem::create_directory("bad.xm");
        break;
      case BadInput::OtherDirectory:
        std::filesystem::create_directory("elsewhere");
        std::filesystem::current_path("elsewhere");
        return BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
      case BadInput::OffsetPastEnd:
        return BASS_MusicLoad(false, app_facts::kModuleName, size, 0, kLoopAndRamp, 0);
      case BadInput::RangePastEnd:
        return BASS_MusicLoad(false, app_facts::kModuleName, 1, size, kLoopAndRamp, 0);
      case BadInput::MemoryWithoutLength:
        return BASS_MusicLoad(true, module.data(), 0, 0, kLoopAndRamp, 0);
      case BadInput::NullName:
        return BASS_MusicLoad(false, nullptr, 0, 0, kLoopAndRamp, 0);
      case BadInput::RateTooLow:
        return BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 7999);
      case BadInput::Fifo:
        mkfifo("bad.xm", 0644);
        break;
      case BadInput::DevZeroThroughSymlink:
        std::filesystem::create_symlink("/dev/zero", "bad.xm");
        break;
      case BadInput::SparseUnderTheCap:
        MakeSparseFile("bad.xm", music::kMaxModuleBytes - 1);
        break;
      case BadInput::SparseOverTheCap:
        MakeSparseFile("bad.xm", music::kMaxModuleBytes + 1);
        break;
      case BadInput::Sparse30GB:
        MakeSparseFile("bad.xm", std::uint64_t{30} << 30);
        break;
      case BadInput::Unreadable:
        std::filesystem::copy_file(app_facts::kModuleName, "bad.xm");
        std::filesystem::permissions("bad.xm", std::filesystem::perms::none);
        break;
      case BadInput::RangeSumWraps:
        soundtest::WriteBytes("bad.xm", std::span(module).first(100));
        return BASS_MusicLoad(false, "bad.xm", 10, 0xFFFFFFF8u, kLoopAndRamp, 0);
      case BadInput::MemoryRangeSumWraps:
        return BASS_MusicLoad(true, module.data(), 10, 0xFFFFFFF8u, kLoopAndRamp, 0);
    }
    return BASS_MusicLoad(false, "bad.xm", 0, 0, kLoopAndRamp, 0);
  }
};

TEST_P(LoadFailureTest, FailsQuietlyAndTheLibraryStaysUsable) {
  const LoadCase& c = GetParam();
  // The permission bits do not apply to root, who reads the unreadable file
  // like any other; the library leaves that to the system.
  const bool loads = c.loads || (c.input == BadInput::Unreadable && geteuid() == 0);
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const std::uint64_t readBefore = BytesReadSoFar();
  const HMUSIC music = Load(c.input);
  // Some faults show only once the file is read whole, in the background:
  // the handle then plays nothing and is refused from then on.
  EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
  const std::uint64_t bytesRead = BytesReadSoFar() - readBefore;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_LE(bytesRead, c.readsAtMost);

  // What did not load plays nothing, so no device opens for it.
  EXPECT_EQ(BASS_MusicPlay(music) != 0, loads);
  EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
  EXPECT_EQ(music::DeviceOpen(), loads);

  std::filesystem::current_path(scratch_.Path());
  EXPECT_NE(BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0), 0u);
}

// A file cut short inside its sample data still plays what it has, as
// trackers have always done; cut anywhere before that, it is no module.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LoadFailureTest,
    testing::Values(LoadCase{"Missing", BadInput::Missing, false}, LoadCase{"Empty", BadInput::Empty, false},
                    LoadCase{"HeaderOnly", BadInput::HeaderOnly, false},
                    LoadCase{"CutInSampleData", BadInput::CutInSampleData, true},
                    LoadCase{"RandomBytes", BadInput::RandomBytes, false},
                    LoadCase{"Directory", BadInput::Directory, false},
                    LoadCase{"BesideButNotInCurrentDirectory", BadInput::OtherDirectory, false},
                    LoadCase{"OffsetPastEnd", BadInput::OffsetPastEnd, false},
                    LoadCase{"RangePastEnd", BadInput::RangePastEnd, false},
                    LoadCase{"MemoryWithoutLength", BadInput::MemoryWithoutLength, false},
                    LoadCase{"NullName", BadInput::NullName, false},
                    LoadCase{"RateTooLow", BadInput::RateTooLow, false},
                    LoadCase{"Fifo", BadInput::Fifo, false, kNothingMuch},
                    LoadCase{"DevZeroThroughSymlink", BadInput::DevZeroThroughSymlink, false, kNothingMuch},
                    // Plainly no module from its first bytes: the rest need not be read.
                    LoadCase{"SparseFileUnderTheCap", BadInput::SparseUnderTheCap, false, kNothingMuch},
                    LoadCase{"SparseFileOverTheCap", BadInput::SparseOverTheCap, false, kNothingMuch},
                    LoadCase{"SparseFileOf30GB", BadInput::Sparse30GB, false, kNothingMuch},
                    LoadCase{"Unreadable", BadInput::Unreadable, false},
                    LoadCase{"FileRangeSumWrapsIn32Bits", BadInput::RangeSumWraps, false},
                    LoadCase{"MemoryRangeSumWrapsIn32Bits", BadInput::MemoryRangeSumWraps, false}),
    CaseName<LoadCase>);

// A module too big for the memory left: the allocation fails inside the load,
// which must come back as a failed load, not as an exception that ends the
// program. A sanitizer's shadow memory leaves no address space limit to test
// against, so sanitizer builds go without. GCC marks them with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARINE_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARINE_SANITIZED
#endif
#endif
#ifndef TESSARINE_SANITIZED
// Loads `name` in a process whose address space has room for 16 MiB more, and
// ends it with 0 when the load failed and returned, 1 when it loaded.
[[noreturn]] void LoadWithLittleMemoryLeft(const char* name) {
  std::ifstream status("/proc/self/statm");
  std::uint64_t pages = 0;
  status >> pages;
  const auto room = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (16 << 20);
  const rlimit limit{room, room};
  setrlimit(RLIMIT_AS, &limit);
  BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr);
  const HMUSIC music = BASS_MusicLoad(false, name, 0, 0, kLoopAndRamp, 0);
  music::SettleBackgroundWork(std::chrono::seconds(30));
  std::_Exit(BASS_MusicPlay(music) ? 1 : 0);
}

TEST_F(BassTest, RunningOutOfMemoryWhileLoadingIsAFailedLoad) {
  soundtest::WriteBytes("big.xm", shortModule_);  // begins as a module does, so all of it is read
  std::filesystem::resize_file("big.xm", music::kMaxModuleBytes - 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadWithLittleMemoryLeft("big.xm"), testing::ExitedWithCode(0), "");
}
#endif

TEST_F(BassTest, NothingLoadsOrPlaysBeforeInit) {
  EXPECT_EQ(BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0), 0u);
  EXPECT_FALSE(BASS_MusicPlay(1));
}

TEST_F(BassTest, SecondInitFailsUntilFreed) {
  EXPECT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_TRUE(BASS_Free());
  EXPECT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
}

TEST_F(BassTest, PlayTakesOnlyLiveHandles) {
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  const HMUSIC music = BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
  EXPECT_FALSE(BASS_MusicPlay(0));
  EXPECT_FALSE(BASS_MusicPlay(music + 1));
  EXPECT_TRUE(BASS_MusicPlay(music));
  EXPECT_TRUE(BASS_MusicPlay(music));
  BASS_Free();
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_MusicPlay(music));
}

TEST_F(BassTest, FreeIsHarmlessWithoutInitAndTwice) {
  EXPECT_FALSE(BASS_Free());
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_TRUE(BASS_Free());
  EXPECT_FALSE(BASS_Free());
}

// Device 0 takes modules and plays them, but nothing reaches any device.
TEST_F(BassTest, NoSoundDeviceLoadsAndPlaysUnheard) {
  ASSERT_TRUE(BASS_Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr, nullptr));
  const HMUSIC music = BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
  EXPECT_NE(music, 0u);
  EXPECT_TRUE(BASS_MusicPlay(music));
  // Every job the calls began has run: a device they were to open would be open now.
  EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
  EXPECT_FALSE(music::DeviceOpen());
  EXPECT_TRUE(BASS_Free());
  EXPECT_FALSE(std::filesystem::exists(capturePath_));
}

// ALSA with an empty configuration has no device at all, on any machine, and
// its library would say so on stderr.
TEST_F(BassTest, NoSoundDeviceAtAllFailsQuietly) {
  soundtest::WriteBytes("empty-alsa.conf", {});
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("ALSA_CONFIG_PATH", (scratch_.Path() / "empty-alsa.conf").c_str(), 1);
  testing::internal::CaptureStderr();
  for (const int device : {1, -1}) {
    EXPECT_TRUE(BASS_Init(device, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
    EXPECT_FALSE(music::DeviceOpen());
    EXPECT_TRUE(BASS_Free());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  setenv("SDL_AUDIODRIVER", "disk", 1);
}

TEST_F(BassTest, FreeStopsTheSound) {
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  PlayAndCapture(BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0), 44100);
  const auto sizeAtFree = std::filesystem::file_size(capturePath_);
  // The device BASS_Free closed is closed once the background work has settled:
  // nothing writes to the capture after that.
  EXPECT_TRUE(music::SettleBackgroundWork(std::chrono::seconds(30)));
  EXPECT_EQ(std::filesystem::file_size(capturePath_), sizeAtFree);
}

// The output's thread renders while another thread loads, plays and frees;
// a module freed under a running render would crash here sooner or later.
TEST_F(BassTest, FreeingWhilePlayingIsSafe) {
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    for (int copy = 0; copy < 3; ++copy)
      ASSERT_TRUE(BASS_MusicPlay(
          BASS_MusicLoad(true, shortModule_.data(), 0, static_cast<DWORD>(shortModule_.size()), kLoopAndRamp, 0)));
    // The moment of the free, from at once to 4 ms into the play, is what varies
    // from round to round: the sleep is the case, not a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    ASSERT_TRUE(BASS_Free());
  }
}

// Four billion loads are too many to reach the last handle by loading: once
// every handle has been handed out, the next load must fail, never hand out 0
// (the failure value) or a handle already in use.
TEST(NextHandleTest, RunsOutInsteadOfWrappingRound) {
  constexpr HMUSIC kLast = std::numeric_limits<HMUSIC>::max();
  for (const auto& [last, next] : {std::pair<HMUSIC, HMUSIC>{0, 1}, {41, 42}, {kLast - 1, kLast}, {kLast, 0}})
    EXPECT_EQ(music::NextHandle(last), next) << "after " << last;
}

}  // namespace

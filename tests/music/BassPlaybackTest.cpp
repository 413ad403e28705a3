// What the four calls play, checked against libopenmpt's own render of the
// same module with the settings each argument should select.
#include "BassTestFixture.h"
#include "tests/common/CaseName.h"

namespace {

using soundtest::FromFirstSound;
using soundtest::ReferenceSettings;

// Most cases here load with these flags; their counterpart in the reference settings is a second
// and third value of -1.
constexpr DWORD kLoopAndRamp = BASS_MUSIC_LOOP | BASS_MUSIC_RAMP;

// One set of arguments for BASS_Init and BASS_MusicLoad, with the libopenmpt settings those
// arguments must amount to.
struct PlaybackCase {
  const char* name;
  int device;
  DWORD outputRate;
  DWORD flags;
  DWORD freq;
  // In order: sample rate, repeat count, volume ramping. A repeat count of -1 loops forever and 0
  // plays once; a ramping value of -1 keeps libopenmpt's default and 0 turns ramping off.
  ReferenceSettings expected;
};

class PlaybackTest : public BassTest, public testing::WithParamInterface<PlaybackCase> {};

TEST_P(PlaybackTest, PlaysWhatLibopenmptRendersWithTheSelectedSettings) {
  const PlaybackCase& c = GetParam();
  ASSERT_TRUE(BASS_Init(c.device, c.outputRate, 0, nullptr, nullptr));
  const HMUSIC music = BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, c.flags, c.freq);
  ASSERT_NE(music, 0u);

  // The rate doubles as a frame count. Samples are interleaved stereo, so 22050 frames are
  // compared as 44100 samples.
  const std::size_t frames = c.outputRate;  // one second
  const auto captured = PlayAndCapture(music, frames);
  // Rendered long enough to outlast any silence at its start.
  const auto reference = soundtest::RenderWithLibopenmpt(shortModule_, c.expected, 2 * frames);
  // The capture begins at its first sound, so the reference has to be trimmed the same way to line
  // up. FirstDifference returns 0 when either run is shorter than the count, so a capture cut
  // short fails here instead of passing.
  EXPECT_EQ(FirstDifference(captured, FromFirstSound(reference), frames * 2), -1);
}

// A freq of 0 and a freq equal to the output rate must give the same sound, and so must the extra
// bits in UnknownFlagsIgnored. Only the output rate and the ramp flag change what is expected.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PlaybackTest,
    testing::Values(PlaybackCase{"AsTheDemoCallsIt", 1, 44100, kLoopAndRamp, 0, {44100, -1, -1}},
                    PlaybackCase{"SystemDefaultDevice", -1, 44100, kLoopAndRamp, 0, {44100, -1, -1}},
                    PlaybackCase{"OutputRate22050", 1, 22050, kLoopAndRamp, 0, {22050, -1, -1}},
                    PlaybackCase{"OutputRate48000", 1, 48000, kLoopAndRamp, 0, {48000, -1, -1}},
                    PlaybackCase{"RateGivenEqualToOutput", 1, 44100, kLoopAndRamp, 44100, {44100, -1, -1}},
                    PlaybackCase{"NoRampingWithoutTheFlag", 1, 44100, BASS_MUSIC_LOOP, 0, {44100, -1, 0}},
                    PlaybackCase{"UnknownFlagsIgnored", 1, 44100, kLoopAndRamp | 0x10000 | 0x400, 0, {44100, -1, -1}}),
    CaseName<PlaybackCase>);

TEST(ReferenceRender, RampingChangesTheSoundOfOurModule) {
  // Without this the ramping cases above could pass with the flag ignored.
  const auto module = soundtest::ReadBytes(kShortModulePath);
  // The two renders differ in the ramping setting alone, so a difference between them can have no
  // other cause.
  const auto ramped = soundtest::RenderWithLibopenmpt(module, {44100, 0, -1}, 44100);
  const auto unramped = soundtest::RenderWithLibopenmpt(module, {44100, 0, 0}, 44100);
  EXPECT_NE(ramped, unramped);
}

// The short module lasts 4.8 s; listen to 7 s.
struct LoopCase {
  const char* name;
  DWORD flags;
  // Whether the stretch from 5 s to 7 s must hold music or pure silence.
  bool soundsAfterTheEnd;
};

class LoopTest : public BassTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, PlaysOnPastTheEndOnlyWhenLooping) {
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  const auto captured =
      PlayAndCapture(BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, GetParam().flags, 0), 7 * 44100);
  const std::span<const std::int16_t> music(captured);
  // Has to stop the test when it fails, because taking a subspan past the end is undefined. The
  // Once case reaches the full 617400 samples only if the output keeps writing silence after the
  // module ends.
  ASSERT_GE(music.size(), 7u * 44100 * 2);
  // Starts at sample 441000 and runs for 176400. Beginning at 5 s leaves 0.2 s after the module's
  // 4.8 s end.
  const auto afterTheEnd = music.subspan(5 * 44100 * 2, 2 * 44100 * 2);
  if (GetParam().soundsAfterTheEnd) {
    EXPECT_GT(soundtest::Rms(afterTheEnd), 300);
    // This reference loops too, so the comparison runs across the jump back at 4.8 s. It is not
    // trimmed, which works only while the module sounds from its very first frame.
    const auto reference = soundtest::RenderWithLibopenmpt(shortModule_, {44100, -1, -1}, 7 * 44100);
    EXPECT_EQ(FirstDifference(music, reference, reference.size()), -1);
  } else {
    EXPECT_EQ(soundtest::Rms(afterTheEnd), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, LoopTest,
                         testing::Values(LoopCase{"Loop", kLoopAndRamp, true},
                                         LoopCase{"Once", BASS_MUSIC_RAMP, false}),
                         CaseName<LoopCase>);

// A module asked for at half the output rate must keep its pitch and tempo.
TEST_F(BassTest, ModuleRenderedAtItsOwnRateKeepsPitchAndTempo) {
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  // The module is rendered at 22050 Hz for a 44100 Hz output, and without the loop flag, so that
  // its end can be timed.
  const auto captured =
      PlayAndCapture(BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, BASS_MUSIC_RAMP, 22050), 7 * 44100);
  const std::span<const std::int16_t> music(captured);
  // Repeat count 0 makes the render stop at the module's end; its size serves below as the true
  // length.
  const auto reference = soundtest::RenderWithLibopenmpt(shortModule_, {44100, 0, -1}, 7 * 44100);
  // Resampling from 22050 Hz changes individual samples, so the first two seconds are compared by
  // likeness, not sample by sample.
  EXPECT_GT(soundtest::Correlation(music.first(2 * 44100 * 2), std::span(reference).first(2 * 44100 * 2)), 0.9);

  // Walks back over the trailing silence to one past the last nonzero sample. A capture with no
  // sound ends at 0 and fails the length check.
  std::size_t lastSound = music.size();
  while (lastSound > 0 && music[lastSound - 1] == 0) --lastSound;
  // Halving turns samples into frames, and 44100 frames make a second. Without rate conversion the
  // 4.8 s module would end after about 2.4 s, far outside the 0.05 s allowed.
  EXPECT_NEAR(static_cast<double>(lastSound) / 2 / 44100, static_cast<double>(reference.size()) / 2 / 44100, 0.05);
}

// Where the module comes from: every way of naming the same bytes plays them.
enum class Source { RelativeName, AbsoluteName, FileFromOffset, FileRange, Memory };

struct SourceCase {
  const char* name;
  Source source;
};

class SourceTest : public BassTest, public testing::WithParamInterface<SourceCase> {
 protected:
  // The module between two runs of junk, so a wrong offset or length shows.
  std::vector<std::byte> Surrounded() const {
    std::vector<std::byte> bytes(kJunk + shortModule_.size() + kJunk, std::byte{0x5A});
    std::copy(shortModule_.begin(), shortModule_.end(), bytes.begin() + kJunk);
    return bytes;
  }

  // Loads the module by the given route. The buffer and the absolute name are kept in the fixture
  // so that they outlive this call and last until TearDown has freed the library.
  HMUSIC Load(Source source) {
    const auto length = static_cast<DWORD>(shortModule_.size());
    surrounded_ = Surrounded();
    switch (source) {
      case Source::RelativeName:
        return BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, kLoopAndRamp, 0);
      case Source::AbsoluteName:
        absoluteName_ = (scratch_.Path() / app_facts::kModuleName).string();
        // Leaves the scratch directory, so the file can be found only through its absolute name.
        std::filesystem::current_path(previousDirectory_);
        return BASS_MusicLoad(false, absoluteName_.c_str(), 0, 0, kLoopAndRamp, 0);
      case Source::FileFromOffset:
        // The trailing junk is left out because the load below passes length 0, which takes
        // everything from the offset to the end of the file.
        soundtest::WriteBytes("prefixed.xm", std::span(surrounded_).first(kJunk + length));
        return BASS_MusicLoad(false, "prefixed.xm", kJunk, 0, kLoopAndRamp, 0);
      case Source::FileRange:
        soundtest::WriteBytes("surrounded.xm", surrounded_);
        return BASS_MusicLoad(false, "surrounded.xm", kJunk, length, kLoopAndRamp, 0);
      case Source::Memory:
        return BASS_MusicLoad(true, surrounded_.data(), kJunk, length, kLoopAndRamp, 0);
    }
    // Reached only by a value outside the enum; the test treats a handle of 0 as a failed load.
    return 0;
  }

  static constexpr DWORD kJunk = 64;
  std::vector<std::byte> surrounded_;
  std::string absoluteName_;
};

TEST_P(SourceTest, LoadsTheSameModule) {
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  const HMUSIC music = Load(GetParam().source);
  ASSERT_NE(music, 0u);
  const auto captured = PlayAndCapture(music, 44100);
  const auto reference = soundtest::RenderWithLibopenmpt(shortModule_, {44100, -1, -1}, 44100);
  EXPECT_EQ(FirstDifference(captured, reference, reference.size()), -1);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceTest,
                         testing::Values(SourceCase{"RelativeName", Source::RelativeName},
                                         SourceCase{"AbsoluteName", Source::AbsoluteName},
                                         SourceCase{"FileFromOffset", Source::FileFromOffset},
                                         SourceCase{"FileRange", Source::FileRange},
                                         SourceCase{"Memory", Source::Memory}),
                         CaseName<SourceCase>);

}  // namespace

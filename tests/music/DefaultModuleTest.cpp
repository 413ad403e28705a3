// Our own module as the composer writes it, read by libopenmpt; and the
// writer's tuning, heard as pitch.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <sstream>

#include "SoundTestSupport.h"
#include "XmWriter.h"
#include "tests/common/CaseName.h"

namespace {

struct ModuleCase {
  const char* name;
  const char* path;
  double shortestSeconds;
  double longestSeconds;
};

class ComposedModuleTest : public testing::TestWithParam<ModuleCase> {};

TEST_P(ComposedModuleTest, OpensCleanlyWithItsLengthAndChannels) {
  const auto bytes = soundtest::ReadBytes(GetParam().path);
  std::ostringstream log;
  openmpt::module module(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), log);
  EXPECT_EQ(module.get_metadata("warnings"), "");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(module.get_metadata("type"), "xm");
  EXPECT_GE(module.get_num_channels(), 4);
  EXPECT_GE(module.get_duration_seconds(), GetParam().shortestSeconds);
  EXPECT_LE(module.get_duration_seconds(), GetParam().longestSeconds);
  EXPECT_EQ(module.get_num_samples(), module.get_num_instruments());
}

// Looping must not open a gap: the quarter second either side of the loop
// point is as full of sound as the music around it.
TEST_P(ComposedModuleTest, LoopsWithoutAGap) {
  const auto bytes = soundtest::ReadBytes(GetParam().path);
  const auto twice = soundtest::RenderWithLibopenmpt(bytes, {44100, -1, -1}, 44100 * 2 * 60);
  std::ostringstream log;
  const double length =
      openmpt::module(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), log).get_duration_seconds();
  const auto loopFrame = static_cast<std::size_t>(length * 44100);
  const std::span<const std::int16_t> music(twice);
  constexpr std::size_t kQuarter = 44100 / 4 * 2;
  const double overall = soundtest::Rms(music.first(loopFrame * 2));
  EXPECT_GT(soundtest::Rms(music.subspan(loopFrame * 2 - kQuarter, kQuarter)), overall / 4);
  EXPECT_GT(soundtest::Rms(music.subspan(loopFrame * 2, kQuarter)), overall / 4);
}

INSTANTIATE_TEST_SUITE_P(Composer, ComposedModuleTest,
                         testing::Values(ModuleCase{"Default", kDefaultModulePath, 30, 60},
                                         ModuleCase{"Short", kShortModulePath, 2, 10}),
                         CaseName<ModuleCase>);

// One looping sine instrument, tuned from its recorded frequency, playing one
// note: if the writer's tuning or note numbers are off, the pitch is.
struct PitchCase {
  const char* name;
  std::uint8_t number;
  double sampleRate;
  double toneHz;
  double expectedHz;
};

class TuningTest : public testing::TestWithParam<PitchCase> {};

xm::Module SineModule(const PitchCase& c) {
  xm::Instrument sine;
  const auto frames = static_cast<std::size_t>(c.sampleRate);  // one second: whole cycles loop cleanly
  for (std::size_t i = 0; i < frames; ++i)
    sine.sample.frames.push_back(static_cast<std::int16_t>(
        std::lrint(20000 * std::sin(2 * 3.14159265358979 * c.toneHz * static_cast<double>(i) / c.sampleRate))));
  sine.sample.loopLength = static_cast<std::uint32_t>(frames);
  xm::TuneToMiddleC(sine.sample, c.sampleRate, c.toneHz);
  xm::Module module;
  module.channels = 2;
  module.patterns.emplace_back(64, 2);
  module.patterns[0].At(0, 0) = {c.number, 1, 0, 0, 0};
  module.order = {0};
  module.instruments = {sine};
  return module;
}

TEST_P(TuningTest, NotePlaysAtItsPitch) {
  const auto bytes = xm::Write(SineModule(GetParam()));
  const auto samples = soundtest::RenderWithLibopenmpt(bytes, {48000, 0, -1}, 48000);
  // Count upward zero crossings on the left channel over the second half.
  int crossings = 0;
  for (std::size_t frame = 24001; frame < 48000; ++frame)
    if (samples[(frame - 1) * 2] < 0 && samples[frame * 2] >= 0) ++crossings;
  EXPECT_NEAR(crossings * 2.0, GetParam().expectedHz, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Notes, TuningTest,
                         testing::Values(PitchCase{"C4", 49, 44100, 262, 261.63},
                                         PitchCase{"A4", 58, 44100, 262, 440.0}, PitchCase{"A2", 34, 44100, 65, 110.0},
                                         PitchCase{"E5", 65, 22050, 523, 659.26},
                                         PitchCase{"C2", 25, 8000, 500, 65.41}),
                         CaseName<PitchCase>);

}  // namespace

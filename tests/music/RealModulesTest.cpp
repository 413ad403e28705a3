// Modules written by other people with other trackers: Debian's
// heroes-sound-tracks. Each loads by name and plays as libopenmpt renders it.
#include <algorithm>

#include "BassTestFixture.h"

namespace {

const char* const kHeroesModules = "/usr/share/games/heroes/mod";

// The names become both test parameters and test names, so they are sorted: directory order is
// unspecified and would change the test order between machines. The error_code overload turns a
// missing directory into an empty loop instead of an exception while the tests are being
// registered.
std::vector<std::string> HeroesModuleNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kHeroesModules, error))
    if (entry.path().extension() == ".xm") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  // GoogleTest reports a parameterised suite without parameters as a failure. This placeholder
  // keeps one test alive, which then finds no such file and skips itself.
  if (names.empty()) names.push_back("none_installed");
  return names;
}

class RealModuleTest : public BassTest, public testing::WithParamInterface<std::string> {};

TEST_P(RealModuleTest, PlaysAsLibopenmptRendersIt) {
  const auto path = std::filesystem::path(kHeroesModules) / (GetParam() + ".xm");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "heroes-sound-tracks is not installed";
  std::filesystem::copy_file(path, app_facts::kModuleName, std::filesystem::copy_options::overwrite_existing);
  const auto module = soundtest::ReadBytes(path);

  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  const auto music = PlayAndCapture(
      BASS_MusicLoad(false, app_facts::kModuleName, 0, 0, BASS_MUSIC_LOOP | BASS_MUSIC_RAMP, 0), 2 * 44100);
  // The repeat count of -1 matches BASS_MUSIC_LOOP above, so a module shorter than two seconds
  // goes round again on both sides.
  const auto reference = soundtest::RenderWithLibopenmpt(module, {44100, -1, -1}, 2 * 44100);
  // Two silent buffers would compare as equal, so the capture must first prove that it holds
  // sound.
  EXPECT_GT(soundtest::Rms(music), 100);
  EXPECT_EQ(FirstDifference(music, soundtest::FromFirstSound(reference), 44100 * 2), -1);
}

INSTANTIATE_TEST_SUITE_P(Heroes, RealModuleTest, testing::ValuesIn(HeroesModuleNames()),
                         [](const testing::TestParamInfo<std::string>& module) { return module.param; });

}  // namespace

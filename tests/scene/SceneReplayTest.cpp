// scene-replay from outside, as a script comparing another model would run it: its
// lines must be the ones the literal model gives for the same columns, hashed here
// with a separate FNV-1a, and bad input must end it with status 2 and one line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Bitmap.h"
#include "platform/EmbeddedResources.h"
#include "scene/model/LiteralSnowScene.h"

// The scene-replay tool this build made (tessarine_build_paths in tests/scene/CMakeLists.txt).
extern const char kSceneReplayPath[];

namespace scene_model {
namespace {

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

std::vector<std::uint8_t> LittleEndian(const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : values) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
  }
  return bytes;
}

std::vector<std::uint8_t> Rgb(const vcl::TBitmap& frame) {
  std::vector<std::uint8_t> bytes;
  for (vcl::TColor c : frame.Pixels()) {
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  }
  return bytes;
}

std::string Hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// What the replay must print for these columns, from the literal model.
std::vector<std::string> ModelLines(int width, int height, const std::vector<int>& xs) {
  const vcl::TBitmap logo = vcl::TBitmap::FromBmp(vcl::FindEmbeddedResource("LOGGA"));
  const vcl::TBitmap flake = vcl::TBitmap::FromBmp(vcl::FindEmbeddedResource("FLINGA"));
  LiteralSnowScene model;
  model.SetUp(width, height, flake);
  std::vector<std::string> lines;
  for (std::size_t t = 0; t < xs.size(); ++t) {
    model.Tick(logo, flake, width, [&](int) { return xs[t]; });
    lines.push_back("tick " + std::to_string(t + 1) + " logo " + std::to_string(model.logoX) + " ground " +
                    Hex(Fnv1a(LittleEndian(model.GroundLevel))) + " ys " + Hex(Fnv1a(LittleEndian(model.FlakeYList))) +
                    " frame " + Hex(Fnv1a(Rgb(model.BackBuffer))));
  }
  lines.push_back("flakes " + std::to_string(xs.size()));
  return lines;
}

struct ReplayRun {
  int status;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder of this test process's own: ctest runs the cases side by side.
std::filesystem::path ScratchDir() {
  return std::filesystem::path(testing::TempDir()) / ("scene-replay-test-" + std::to_string(getpid()));
}

class RemoveScratchDir : public testing::Environment {
 public:
  void TearDown() override { std::filesystem::remove_all(ScratchDir()); }
};
testing::Environment* const removeScratchDir = testing::AddGlobalTestEnvironment(new RemoveScratchDir);

ReplayRun RunReplay(const std::string& args, const std::string& input) {
  const std::filesystem::path dir = ScratchDir();
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in") << input;
  const std::string command = std::string(kSceneReplayPath) + " " + args + " < " + (dir / "in").string() + " > " +
                              (dir / "out").string() + " 2> " + (dir / "err").string();
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Lines(dir / "out"), Lines(dir / "err")};
}

std::string Joined(const std::vector<int>& xs) {
  std::ostringstream text;
  for (int x : xs) text << x << "\n";
  return text.str();
}

std::vector<int> Columns(int count, int width) {
  std::vector<int> xs;
  for (int t = 0; t < count; ++t) xs.push_back((t * 37 + t / 7) % width);
  return xs;
}

TEST(SceneReplay, HashesMatchTheLiteralModelTickByTick) {
  const std::vector<int> xs = Columns(400, 650);
  const ReplayRun run = RunReplay("", Joined(xs));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.empty());
  EXPECT_EQ(run.out, ModelLines(650, 191, xs));
}

// Piles reach the top edge and most flakes are settled long before the end.
TEST(SceneReplay, HashesMatchOnANarrowLowClient) {
  const std::vector<int> xs = Columns(600, 13);
  const ReplayRun run = RunReplay("--width 13 --height 40", Joined(xs));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ModelLines(13, 40, xs));
}

TEST(SceneReplay, StopsAfterTheGivenTicks) {
  const std::vector<int> xs = Columns(10, 650);
  const ReplayRun run = RunReplay("--ticks 4", Joined(xs));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ModelLines(650, 191, std::vector<int>(xs.begin(), xs.begin() + 4)));
}

// Only the last tick's line (the same line) and the count: what a timing run reads.
TEST(SceneReplay, PrintsOnlyTheLastTickWhenAsked) {
  const std::vector<int> xs = Columns(300, 650);
  const ReplayRun run = RunReplay("--print last", Joined(xs));
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> every = ModelLines(650, 191, xs);
  EXPECT_EQ(run.out, (std::vector<std::string>{every[every.size() - 2], every.back()}));
}

TEST(SceneReplay, WritesEachFrameAsABinaryPpmOfThePrintedHash) {
  const std::filesystem::path frames = ScratchDir() / "frames";
  std::filesystem::remove_all(frames);
  const ReplayRun run = RunReplay("--width 20 --height 30 --frames " + frames.string(), "3\n19\n");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.out.size(), 3u);
  std::ifstream ppm(frames / "tick-000002.ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  ppm >> magic >> width >> height >> maxValue;
  ppm.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(maxValue, 255);
  std::vector<std::uint8_t> pixels(20 * 30 * 3);
  ppm.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  EXPECT_EQ(ppm.gcount(), static_cast<std::streamsize>(pixels.size()));
  EXPECT_EQ(run.out[1].substr(run.out[1].size() - 16), Hex(Fnv1a(pixels)));
  EXPECT_TRUE(std::filesystem::exists(frames / "tick-000001.ppm"));
}

struct BadInput {
  const char* name;
  const char* args;
  const char* input;
  std::size_t ticksPrinted;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class SceneReplayRejects : public testing::TestWithParam<BadInput> {};

TEST_P(SceneReplayRejects, WithOneLineAndStatus2) {
  const ReplayRun run = RunReplay(GetParam().args, GetParam().input);
  EXPECT_EQ(run.status, 2);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_EQ(run.err[0].rfind("scene-replay: ", 0), 0u);
  EXPECT_EQ(run.out.size(), GetParam().ticksPrinted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneReplayRejects,
    testing::Values(BadInput{"XAtTheClientWidth", "", "5\n650\n", 1}, BadInput{"NegativeX", "", "-1\n", 0},
                    BadInput{"XPastANarrowWidth", "--width 8", "7\n8\n", 1},
                    BadInput{"NotAnInteger", "", "12\n1.5\n", 1}, BadInput{"EmptyLine", "", "\n", 0},
                    BadInput{"UnknownArgument", "--speed 2", "1\n", 0}, BadInput{"MissingValue", "--ticks", "1\n", 0},
                    BadInput{"ZeroWidth", "--width 0", "1\n", 0}, BadInput{"HugeHeight", "--height 100000", "1\n", 0},
                    BadInput{"WidthNotANumber", "--width wide", "1\n", 0},
                    BadInput{"PrintWhat", "--print some", "1\n", 0}),
    [](const testing::TestParamInfo<BadInput>& param) { return param.param.name; });

}  // namespace
}  // namespace scene_model

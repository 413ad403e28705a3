// scene-replay: plays the snow scene with the new flakes' columns read from standard
// input instead of drawn at random, and prints after every tick the hashes of what
// the scene's rules define, so that any other model of the scene can be checked
// against this one from outside.
//
//   scene-replay [--width W] [--height H] [--ticks N] [--frames DIR] [--print every|last]
//
// Input: one integer per line, the x of the flake each tick adds; a value outside
// 0..W-1 is an error. Output, per tick: `tick T logo X ground G ys Y frame F`, with
// G, Y and F the FNV-1a 64 hashes of the ground table and the y list (little-endian
// int32 each) and of the frame (R, G, B per pixel, row by row); then `flakes N`.
// With --print last only the last tick's line is printed, so that a run times the
// scene itself rather than the hashing (the WebAssembly build's benchmark).
// Errors: one line on standard error, exit status 2.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AppFacts.h"
#include "platform/Bitmap.h"
#include "platform/EmbeddedResources.h"
#include "platform/Fnv1a.h"
#include "scene/SnowScene.h"

namespace {

// Wider than any screen and taller than the logo, but a frame still fits in memory.
constexpr long kMaxWidth = 16384;
constexpr long kMaxHeight = 4096;

struct Options {
  // The program's client area by default: its width, and the logo's height (0 here).
  int width = app_facts::kClientWidth;
  int height = 0;
  std::optional<long> ticks;
  std::optional<std::filesystem::path> framesDir;
  bool printEvery = true;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

long ParseInteger(std::string_view text, std::string_view what) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    throw UsageError(std::string(what) + " is not an integer: '" + std::string(text) + "'");
  }
  return value;
}

long ParseInRange(std::string_view text, std::string_view what, long low, long high) {
  const long value = ParseInteger(text, what);
  if (value < low || value > high) {
    throw UsageError(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                     std::to_string(high));
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) throw UsageError("unknown argument or missing value: " + std::string(name));
    const std::string_view value = argv[++i];
    if (name == "--width") {
      options.width = static_cast<int>(ParseInRange(value, "--width", 1, kMaxWidth));
    } else if (name == "--height") {
      options.height = static_cast<int>(ParseInRange(value, "--height", 1, kMaxHeight));
    } else if (name == "--ticks") {
      options.ticks = ParseInRange(value, "--ticks", 0, std::numeric_limits<long>::max());
    } else if (name == "--frames") {
      options.framesDir = std::filesystem::path(value);
    } else if (name == "--print") {
      if (value != "every" && value != "last") throw UsageError("--print is every or last, not " + std::string(value));
      options.printEvery = value == "every";
    } else {
      throw UsageError("unknown argument: " + std::string(name));
    }
  }
  return options;
}

std::uint64_t GroundHash(std::span<const std::int32_t> ground) {
  vcl::Fnv1a64 hash;
  for (std::int32_t level : ground) hash.AddInt32LittleEndian(level);
  return hash.Value();
}

// The frame as a PPM holds it: three bytes a pixel, R, G, B, row by row.
std::vector<std::uint8_t> RgbBytes(const vcl::TBitmap& frame) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(frame.Pixels().size() * 3);
  for (vcl::TColor c : frame.Pixels()) {
    bytes.push_back(static_cast<std::uint8_t>(c >> 16));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return bytes;
}

void WritePpm(const std::filesystem::path& path, const vcl::TBitmap& frame) {
  const std::vector<std::uint8_t> rgb = RgbBytes(frame);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << frame.Width() << " " << frame.Height() << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path FramePath(const std::filesystem::path& dir, long tick) {
  char name[32];
  std::snprintf(name, sizeof name, "tick-%06ld.ppm", tick);
  return dir / name;
}

int Replay(const Options& options) {
  const vcl::TBitmap logo = vcl::TBitmap::FromBmp(vcl::FindEmbeddedResource("LOGGA"));
  const vcl::TBitmap flake = vcl::TBitmap::FromBmp(vcl::FindEmbeddedResource("FLINGA"));
  if (options.framesDir) std::filesystem::create_directories(*options.framesDir);

  const int height = options.height != 0 ? options.height : logo.Height();
  scene::TSnowScene scene;
  scene.SetUp(options.width, height, flake);
  const auto print = [&](long tick) {
    std::printf("tick %ld logo %d ground %016llx ys %016llx frame %016llx\n", tick, scene.LastLogoLeft(),
                static_cast<unsigned long long>(GroundHash(scene.GroundLevels())),
                static_cast<unsigned long long>(scene.FlakeYListHash()),
                static_cast<unsigned long long>(vcl::FrameHash(scene.Frame())));
  };
  long tick = 0;
  std::string line;
  while ((!options.ticks || tick < *options.ticks) && std::getline(std::cin, line)) {
    ++tick;
    const int x = static_cast<int>(ParseInRange(line, "x of tick " + std::to_string(tick), 0, options.width - 1));
    scene.Tick(
        logo, flake, options.width, [](const vcl::TBitmap&) {}, [x](int) { return x; });
    if (options.printEvery) print(tick);
    if (options.framesDir) WritePpm(FramePath(*options.framesDir, tick), scene.Frame());
  }
  if (!options.printEvery && tick > 0) print(tick);
  std::printf("flakes %zu\n", scene.FlakeCount());
  scene.TearDown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Replay(ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "scene-replay: %s\n", e.what());
    return 2;
  }
}

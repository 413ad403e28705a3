// What decoding costs: CPU time to render one second of music through the
// same path as the audio callback (ModulePlayer::MixInto, 1024-frame blocks).
// Prints figures; asserts nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "music/ModulePlayer.h"

// Where this build put our module (tessarine_build_paths in bench/CMakeLists.txt).
extern const char kDefaultModulePath[];

namespace {

constexpr int kOutputRate = 44100;
constexpr std::size_t kBlockFrames = 1024;

void DecodeOneSecond(benchmark::State& state, const std::string& path, int renderRate) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto bytes = std::as_bytes(std::span(text));
  auto player = music::ModulePlayer::Load(bytes, {renderRate, true, true});
  if (!player) {
    state.SkipWithError(("cannot load " + path).c_str());
    return;
  }
  std::vector<std::int32_t> mix(kBlockFrames * 2);
  for (auto _ : state) {
    for (std::size_t done = 0; done < kOutputRate; done += kBlockFrames) {
      std::fill(mix.begin(), mix.end(), 0);
      player->MixInto(mix, kOutputRate);
      benchmark::DoNotOptimize(mix.data());
    }
  }
  // One iteration is one second of music, so the CPU column is the CPU time
  // per second of music, and this is how many times faster than real time.
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RegisterModules() {
  benchmark::RegisterBenchmark("DecodeOneSecond/ours", DecodeOneSecond, std::string(kDefaultModulePath), kOutputRate)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DecodeOneSecond/ours_rendered_at_22050_resampled", DecodeOneSecond,
                               std::string(kDefaultModulePath), 22050)
      ->Unit(benchmark::kMillisecond);
  for (const char* name : {"heroes01", "heroes05", "menu"}) {
    const std::string path = std::string("/usr/share/games/heroes/mod/") + name + ".xm";
    if (std::filesystem::exists(path))
      benchmark::RegisterBenchmark((std::string("DecodeOneSecond/") + name).c_str(), DecodeOneSecond, path, kOutputRate)
          ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterModules();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

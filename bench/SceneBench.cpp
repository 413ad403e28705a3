// The scene's tick with many flakes already in it: the literal rules, which visit
// every flake on every tick, against the engine the program uses, with the copy of
// one frame of the program's client size as the yardstick. Prints the figures, then the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "AppFacts.h"
#include "scene/SnowScene.h"
#include "scene/model/LiteralSnowScene.h"
#include "scene/model/ScenePictures.h"

namespace {

// The program's client area: its width, the logo's height.
constexpr int kWidth = app_facts::kClientWidth;
constexpr int kHeight = scene_model::kLogoHeight;
const vcl::TBitmap& Logo() {
  static const vcl::TBitmap logo = scene_model::MakeLogo();
  return logo;
}
const vcl::TBitmap& Flake() {
  static const vcl::TBitmap flake = scene_model::MakeFlake();
  return flake;
}

// The same run of n ticks held both ways. The engine gets there without drawing
// frames; the literal lists are rebuilt from it (a flake settles with the y it had
// before the tick that settled it, as a landed flake does not move), since running
// the literal rules themselves for ten million ticks would take weeks.
struct Prebuilt {
  scene::TSnowScene engine;
  scene_model::LiteralSnowScene literal;
};

std::unique_ptr<Prebuilt> Build(long flakes) {
  auto built = std::make_unique<Prebuilt>();
  built->engine.SetUp(kWidth, kHeight, Flake());
  built->literal.SetUp(kWidth, kHeight, Flake());
  std::mt19937 generator(1);
  const auto random = [&generator](int range) { return std::uniform_int_distribution<int>(0, range - 1)(generator); };
  std::vector<std::int32_t> tailXs;
  std::vector<std::int32_t> tailYs;
  for (long t = 0; t < flakes; ++t) {
    const auto xs = built->engine.UnsettledXs();
    const auto ys = built->engine.UnsettledYs();
    tailXs.assign(xs.begin(), xs.end());
    tailYs.assign(ys.begin(), ys.end());
    const std::size_t settledBefore = built->engine.SettledCount();
    built->engine.Advance(Flake(), kWidth, random);
    const auto settledNow = static_cast<std::ptrdiff_t>(built->engine.SettledCount() - settledBefore);
    built->literal.FlakeXList.insert(built->literal.FlakeXList.end(), tailXs.begin(), tailXs.begin() + settledNow);
    built->literal.FlakeYList.insert(built->literal.FlakeYList.end(), tailYs.begin(), tailYs.begin() + settledNow);
  }
  const auto xs = built->engine.UnsettledXs();
  const auto ys = built->engine.UnsettledYs();
  built->literal.FlakeXList.insert(built->literal.FlakeXList.end(), xs.begin(), xs.end());
  built->literal.FlakeYList.insert(built->literal.FlakeYList.end(), ys.begin(), ys.end());
  built->literal.GroundLevel.assign(built->engine.GroundLevels().begin(), built->engine.GroundLevels().end());
  built->literal.SwayPhase = built->engine.Phase();
  return built;
}

const Prebuilt& PrebuiltWith(long flakes) {
  static std::map<long, std::unique_ptr<Prebuilt>> cache;
  auto& entry = cache[flakes];
  if (!entry) entry = Build(flakes);
  return *entry;
}

// Every tick adds a flake; going back to the prebuilt state now and then keeps the
// count near n without timing the copy.
long TicksBetweenResets(long flakes) { return std::max(1L, flakes / 10); }

// Times one tick at a time from a copy of start, taking the copy again every
// TicksBetweenResets ticks outside the timing.
template <class Scene, class TickOnce>
Scene TimeTicks(benchmark::State& state, const Scene& start, long flakes, TickOnce tickOnce) {
  Scene scene = start;
  std::mt19937 generator(2);
  const scene::RandomSource random = [&generator](int range) {
    return std::uniform_int_distribution<int>(0, range - 1)(generator);
  };
  long sinceReset = 0;
  for (auto _ : state) {
    if (++sinceReset > TicksBetweenResets(flakes)) {
      state.PauseTiming();
      scene = start;
      sinceReset = 1;
      state.ResumeTiming();
    }
    tickOnce(scene, random);
  }
  return scene;
}

void EngineTick(benchmark::State& state) {
  const long flakes = state.range(0);
  const auto present = [](const vcl::TBitmap& frame) { benchmark::DoNotOptimize(frame); };
  const scene::TSnowScene scene = TimeTicks(state, PrebuiltWith(flakes).engine, flakes,
                                            [&](scene::TSnowScene& s, const scene::RandomSource& random) {
                                              s.Tick(Logo(), Flake(), kWidth, present, random);
                                            });
  state.counters["heap_bytes"] = static_cast<double>(scene.HeapBytes());
  state.counters["bytes_per_flake"] = static_cast<double>(scene.HeapBytes()) / static_cast<double>(scene.FlakeCount());
}

void LiteralTick(benchmark::State& state) {
  const long flakes = state.range(0);
  TimeTicks(state, PrebuiltWith(flakes).literal, flakes,
            [](scene_model::LiteralSnowScene& s, const scene::RandomSource& random) {
              s.Tick(Logo(), Flake(), kWidth, random);
              benchmark::DoNotOptimize(s.BackBuffer);
            });
}

void FrameCopy(benchmark::State& state) {
  const vcl::TBitmap frame = scene_model::MakeLogo(kWidth, kHeight);
  vcl::TBitmap target(kWidth, kHeight);
  for (auto _ : state) {
    target.Draw(0, 0, frame);
    benchmark::DoNotOptimize(target);
  }
}

BENCHMARK(FrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineTick)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000);
// A literal tick at ten million flakes takes a sizeable fraction of a second: a few suffice.
BENCHMARK(LiteralTick)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(100'000)->Iterations(50);
BENCHMARK(LiteralTick)->Unit(benchmark::kMicrosecond)->Arg(1'000'000)->Iterations(10);
BENCHMARK(LiteralTick)->Unit(benchmark::kMicrosecond)->Arg(10'000'000)->Iterations(3);

// Keeps the fastest repetition of each benchmark (CPU time, microseconds) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      const double micros = run.GetAdjustedCPUTime();
      auto [it, inserted] = best_.emplace(name, micros);
      if (!inserted) it->second = std::min(it->second, micros);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const auto at = [this](const std::string& name) {
      const auto it = best_.find(name);
      return it == best_.end() ? 0.0 : it->second;
    };
    const double copy = at("FrameCopy");
    std::printf("\nratios (CPU time per tick, fastest repetition)\n");
    std::printf("  %dx%d frame copy %8.1f us   engine 10^3 %8.1f us   engine 10^7 %8.1f us\n", kWidth, kHeight, copy,
                at("EngineTick/1000"), at("EngineTick/10000000"));
    std::printf("  engine 10^7 / engine 10^3      %8.3f   (target <= 1.5)\n",
                at("EngineTick/10000000") / at("EngineTick/1000"));
    std::printf("  engine 10^7 / %dx%d copy     %8.3f   (target <= 3)\n", kWidth, kHeight,
                at("EngineTick/10000000") / copy);
    for (const char* n : {"1000", "100000", "1000000", "10000000"}) {
      const std::string literal = std::string("LiteralTick/") + n + "/iterations:";
      double literalMicros = 0;
      for (const auto& [name, micros] : best_) {
        if (name.rfind(literal, 0) == 0) literalMicros = micros;
      }
      std::printf("  flakes %-9s literal %12.1f us   engine %8.1f us   literal / engine %10.1f\n", n, literalMicros,
                  at(std::string("EngineTick/") + n), literalMicros / at(std::string("EngineTick/") + n));
    }
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

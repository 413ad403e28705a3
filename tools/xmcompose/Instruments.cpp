#include "Instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace winter {
namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Partial {
  double ratio;
  double amplitude;
  double decaySeconds;  // time to fall to 1/e; 0 for a steady tone
};

std::vector<double> Additive(double toneHz, const std::vector<Partial>& partials, double seconds) {
  std::vector<double> wave(static_cast<std::size_t>(seconds * kSampleRate));
  for (const Partial& partial : partials) {
    const double step = kTwoPi * toneHz * partial.ratio / kSampleRate;
    for (std::size_t i = 0; i < wave.size(); ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      const double decay = partial.decaySeconds > 0 ? std::exp(-t / partial.decaySeconds) : 1.0;
      wave[i] += partial.amplitude * decay * std::sin(step * static_cast<double>(i));
    }
  }
  return wave;
}

// Scales to a peak of 90 % of full range, so the tracker's own volumes set the mix.
std::vector<std::int16_t> ToPcm(const std::vector<double>& wave) {
  double peak = 1e-9;
  for (double value : wave) peak = std::max(peak, std::abs(value));
  std::vector<std::int16_t> pcm(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::lrint(wave[i] / peak * 29490.0));
  return pcm;
}

// A few milliseconds of fade-in keep a struck sound from clicking.
void SoftenAttack(std::vector<double>& wave, double seconds) {
  const auto frames = std::min(wave.size(), static_cast<std::size_t>(seconds * kSampleRate));
  for (std::size_t i = 0; i < frames; ++i) wave[i] *= static_cast<double>(i) / static_cast<double>(frames);
}

xm::Sample MakeSample(const char* name, const std::vector<double>& wave, double toneHz) {
  xm::Sample sample;
  sample.name = name;
  sample.frames = ToPcm(wave);
  xm::TuneToMiddleC(sample, kSampleRate, toneHz);
  return sample;
}

// Whole seconds of a steady tone whose partials are all whole numbers of
// hertz end exactly where they began, so the loop has no seam.
xm::Sample LoopedWholeSecond(const char* name, std::vector<double> wave, double toneHz) {
  xm::Sample sample = MakeSample(name, wave, toneHz);
  sample.loopStart = 0;
  sample.loopLength = static_cast<std::uint32_t>(sample.frames.size());
  return sample;
}

xm::Instrument Named(const char* name, xm::Sample sample) {
  xm::Instrument instrument;
  instrument.name = name;
  instrument.sample = std::move(sample);
  return instrument;
}

}  // namespace

// A celesta-like bell: the glockenspiel's inharmonic partials, the higher
// ones dying away first.
xm::Instrument Bell() {
  constexpr double kTone = 523.2511;
  auto wave = Additive(
      kTone, {{1.0, 1.0, 0.9}, {2.0, 0.22, 0.5}, {2.76, 0.35, 0.35}, {5.40, 0.12, 0.15}, {8.93, 0.05, 0.08}}, 2.4);
  SoftenAttack(wave, 0.002);
  xm::Instrument bell = Named("snow bell", MakeSample("bell", wave, kTone));
  bell.sample.volume = 64;
  return bell;
}

// Two detuned voices a hertz apart give a slow, warm chorus; the harmonics
// fall off steeply so the pad stays soft.
xm::Instrument Pad() {
  std::vector<double> wave(static_cast<std::size_t>(kSampleRate));
  for (double voiceHz : {262.0, 263.0}) {
    std::vector<Partial> harmonics;
    for (int n = 1; n <= 8; ++n) harmonics.push_back({static_cast<double>(n), 1.0 / std::pow(n, 1.8), 0});
    const auto voice = Additive(voiceHz, harmonics, 1.0);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] += voice[i];
  }
  xm::Instrument pad = Named("winter pad", LoopedWholeSecond("pad", wave, 262.5));
  pad.volumeEnvelope = {{0, 0}, {32, 64}, {64, 52}};
  pad.sustainPoint = 2;
  pad.fadeout = 900;
  return pad;
}

xm::Instrument Bass() {
  const auto wave = Additive(65.0, {{1, 1.0, 0}, {2, 0.35, 0}, {3, 0.12, 0}}, 1.0);
  xm::Instrument bass = Named("round bass", LoopedWholeSecond("bass", wave, 65.0));
  bass.volumeEnvelope = {{0, 64}, {12, 50}, {60, 36}};
  bass.sustainPoint = 2;
  bass.fadeout = 1200;
  return bass;
}

// A sine whose pitch drops quickly: a felt-beater kick, nothing harsh.
xm::Instrument SoftKick() {
  std::vector<double> wave(static_cast<std::size_t>(0.35 * kSampleRate));
  double phase = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    phase += kTwoPi * (45.0 + 75.0 * std::exp(-t / 0.03)) / kSampleRate;
    wave[i] = std::sin(phase) * std::exp(-t / 0.09);
  }
  SoftenAttack(wave, 0.003);
  return Named("soft kick", MakeSample("kick", wave, 261.6255653));
}

// Brushed noise, differentiated to take out the rumble.
xm::Instrument Shaker() {
  // mt19937's sequence is fixed by the standard, unlike the distributions,
  // so every build writes the same file.
  std::mt19937 noise(20261215);
  std::vector<double> wave(static_cast<std::size_t>(0.12 * kSampleRate));
  double previous = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double value = static_cast<double>(noise()) / 2147483648.0 - 1.0;
    wave[i] = (value - previous) * std::exp(-t / 0.025);
    previous = value;
  }
  SoftenAttack(wave, 0.004);
  return Named("shaker", MakeSample("shaker", wave, 261.6255653));
}

}  // namespace winter

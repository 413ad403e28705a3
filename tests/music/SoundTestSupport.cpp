/*
 * Gives the sound tests their file access, a reference render and the measures to compare a
 * capture with it. A module read into bytes goes through libopenmpt into interleaved 16-bit
 * stereo; leading silence can then be dropped and the result measured by correlation or loudness.
 * The functions keep no state between calls, while ScratchDirectory owns a directory on disk for
 * as long as the object lives.
 */
#include "SoundTestSupport.h"

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace soundtest {

std::vector<std::byte> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::vector<char> chars{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto* first = reinterpret_cast<const std::byte*>(chars.data());
  return {first, first + chars.size()};
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::int16_t> RenderWithLibopenmpt(std::span<const std::byte> module, const ReferenceSettings& settings,
                                               std::size_t frames) {
  std::ostringstream log;
  openmpt::module player(reinterpret_cast<const std::uint8_t*>(module.data()), module.size(), log);
  player.set_repeat_count(settings.repeatCount);
  player.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, settings.rampingStrength);
  // Dither adds noise to the output; without it the render can be compared sample for sample.
  player.ctl_set_integer("dither", 0);
  std::vector<std::int16_t> samples(frames * 2);
  std::size_t done = 0;
  while (done < frames) {
    // libopenmpt counts frames and the buffer counts samples, two to a frame, hence done * 2. A
    // call may return fewer frames than asked for, so the loop goes on until the buffer is full or
    // a call returns 0 at the end of the song.
    const std::size_t got = player.read_interleaved_stereo(settings.rate, frames - done, samples.data() + done * 2);
    if (got == 0) break;
    done += got;
  }
  samples.resize(done * 2);
  return samples;
}

// The result is a view into the caller's samples, which must outlive it. For {0, 0, 0, 5} it
// starts at frame 1 and gives {0, 5}; input that is silent throughout gives an empty span.
std::span<const std::int16_t> FromFirstSound(std::span<const std::int16_t> samples) {
  std::size_t frame = 0;
  while (frame * 2 + 1 < samples.size() && samples[frame * 2] == 0 && samples[frame * 2 + 1] == 0) ++frame;
  return samples.subspan(frame * 2);
}

// Pearson correlation over the common length: {1, 2, 3} against {2, 4, 6} gives 4 / sqrt(2 * 8) =
// 1, so a difference in volume alone does not lower it.
double Correlation(std::span<const std::int16_t> a, std::span<const std::int16_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  double meanA = 0, meanB = 0;
  for (std::size_t i = 0; i < n; ++i) meanA += a[i], meanB += b[i];
  meanA /= static_cast<double>(n);
  meanB /= static_cast<double>(n);
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double da = a[i] - meanA, db = b[i] - meanB;
    ab += da * db, aa += da * da, bb += db * db;
  }
  // A constant signal has no spread and would divide by zero; it counts as uncorrelated.
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double Rms(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (std::int16_t value : samples) sum += static_cast<double>(value) * value;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "music-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and the pattern
  // holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace soundtest

// Shared by the sound tests: reading files, libopenmpt's own render of a
// module as the reference, and comparing captured sound with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// app_facts::kModuleName: the name the program loads its module by, which the
// tests load theirs by too.
#include "AppFacts.h"

// Where this build put the test modules (tessarine_build_paths in the CMake files):
// the short one the tests compose, and our module.
extern const char kShortModulePath[];
extern const char kDefaultModulePath[];

namespace soundtest {

std::vector<std::byte> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const std::byte> bytes);

struct ReferenceSettings {
  int rate = 44100;
  int repeatCount = 0;  // -1 for ever
  int rampingStrength = -1;
};

// Interleaved stereo, at most `frames` frames (fewer if the module ends).
std::vector<std::int16_t> RenderWithLibopenmpt(std::span<const std::byte> module, const ReferenceSettings& settings,
                                               std::size_t frames);

// Drops the frames before the first one that is not silent on both channels,
// so a capture that began early lines up with a render that began on time.
std::span<const std::int16_t> FromFirstSound(std::span<const std::int16_t> samples);

double Correlation(std::span<const std::int16_t> a, std::span<const std::int16_t> b);
double Rms(std::span<const std::int16_t> samples);

// A directory of its own under the system's temporary directory, removed
// with everything in it when this goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace soundtest

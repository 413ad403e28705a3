// The fuzz targets' bodies: each takes any bytes at all and must neither crash,
// nor leak, nor let an unexpected exception out. They live apart from the
// fuzzers' entry point so that the ordinary tests can replay inputs through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

// Each returns whether the input was taken (decoded, or loaded as a module).
bool Bmp(std::span<const std::uint8_t> input);
bool Icon(std::span<const std::uint8_t> input);
// The module's path through the sound library with no sound device: load from
// memory, play, free; then, for a module it took, a short render through the
// player at the module's own rate and resampled for another.
bool Module(std::span<const std::uint8_t> input);

struct Target {
  std::string_view name;  // fuzz_NAME, and the folder of its seeds and regressions
  bool (*run)(std::span<const std::uint8_t> input);
  // The longest input the fuzzer makes (its -max_len): every header of the format
  // and a few rows or patterns, so that mutations land where the checks are.
  // Every seed fits, or the fuzzer would start from a cut-off copy of it.
  std::size_t maxLength;
};

inline constexpr Target kTargets[] = {
    // The 54-byte headers (138 with the largest info header) and a small picture.
    {"bmp", Bmp, 1024},
    // A directory of a few entries and two small images with palette and mask.
    {"icon", Icon, 4096},
    // The 336-byte header, a few patterns and instruments with short samples.
    {"module", Module, 8192},
};

}  // namespace fuzz

// The fuzz targets' bodies: each takes any bytes at all and must neither crash,
// nor leak, nor let an unexpected exception out. They live apart from the
// fuzzers' entry point so that the ordinary tests can replay inputs through them.
#pragma once

#include <cstdint>
#include <span>

namespace fuzz {

// Each returns whether the input was taken (decoded, or loaded as a module).
bool Bmp(std::span<const std::uint8_t> input);
bool Icon(std::span<const std::uint8_t> input);
// The module's path through the sound library with no sound device: load from
// memory, play, free; then, for a module it took, a short render through the
// player at the module's own rate and resampled for another.
bool Module(std::span<const std::uint8_t> input);

}  // namespace fuzz

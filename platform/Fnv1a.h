// FNV-1a, 64-bit, one byte at a time: the hash scene-replay prints and the web
// page's tests receive, so that what one build drew can be compared with what any
// other build, or any other model of the scene, drew.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/Bounds.h"

namespace vcl {

class Fnv1a64 {
 public:
  void Add(std::uint8_t byte) { value_ = (value_ ^ byte) * kPrime; }
  void Add(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Add(b);
  }
  void AddInt32LittleEndian(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) Add(static_cast<std::uint8_t>(u >> shift));
  }
  std::uint64_t Value() const { return value_; }

 private:
  static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  static constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t value_ = kOffsetBasis;
};

// The hash of a picture as it reaches the screen: R, G, B of each pixel, row by
// row from the top. `part` (inside the bitmap) picks the pixels; by default all.
std::uint64_t FrameHash(const TBitmap& bitmap, const TBounds& part);
std::uint64_t FrameHash(const TBitmap& bitmap);

}  // namespace vcl

#include "platform/Fnv1a.h"

namespace vcl {

std::uint64_t FrameHash(const TBitmap& bitmap, const TBounds& part) {
  Fnv1a64 hash;
  for (int row = part.Top; row < part.Bottom(); ++row) {
    const TColor* pixels = bitmap.Row(row) + part.Left;
    for (int column = 0; column < part.Width; ++column) {
      hash.Add(static_cast<std::uint8_t>(pixels[column] >> 16));
      hash.Add(static_cast<std::uint8_t>(pixels[column] >> 8));
      hash.Add(static_cast<std::uint8_t>(pixels[column]));
    }
  }
  return hash.Value();
}

std::uint64_t FrameHash(const TBitmap& bitmap) { return FrameHash(bitmap, {0, 0, bitmap.Width(), bitmap.Height()}); }

}  // namespace vcl

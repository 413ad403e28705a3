// Writes small Windows bitmap and icon files byte by byte, independently of the
// readers under test, so tests can state pictures as pixels and feed files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace testfiles {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(Bytes& out, std::size_t at, std::uint32_t v) {
  PutU16(out, at, v & 0xffff);
  PutU16(out, at + 2, v >> 16);
}
inline std::uint32_t GetU32(const Bytes& in, std::size_t at) {
  return std::uint32_t{in[at]} | std::uint32_t{in[at + 1]} << 8 | std::uint32_t{in[at + 2]} << 16 |
         std::uint32_t{in[at + 3]} << 24;
}

// A 24-bit uncompressed bitmap file of the picture, rows padded to 4 bytes.
inline Bytes Bmp24(const vcl::TBitmap& picture, bool topDown = false) {
  const auto width = static_cast<std::size_t>(picture.Width());
  const auto height = static_cast<std::size_t>(picture.Height());
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  Bytes file(54 + stride * height, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, static_cast<std::uint32_t>(file.size()));
  PutU32(file, 10, 54);
  PutU32(file, 14, 40);
  PutU32(file, 18, static_cast<std::uint32_t>(width));
  const auto h = static_cast<std::int32_t>(height);
  PutU32(file, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  PutU16(file, 26, 1);
  PutU16(file, 28, 24);
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t fileRow = topDown ? y : height - 1 - y;
    for (std::size_t x = 0; x < width; ++x) {
      const vcl::TColor c = picture.Pixel(static_cast<int>(x), static_cast<int>(y));
      const std::size_t at = 54 + fileRow * stride + x * 3;
      file[at] = static_cast<std::uint8_t>(c);
      file[at + 1] = static_cast<std::uint8_t>(c >> 8);
      file[at + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return file;
}

// One icon image: the bitmap header with doubled height, the palette, the
// colour bits and the AND mask, rows bottom-up and padded to 32 bits.
// For depths up to 8, `stored` holds palette indices; for 24 and 32 it holds
// the stored value (0xAARRGGBB, alpha byte written only at 32 bits).
struct IconImageData {
  int width = 0;
  int height = 0;
  int bits = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> stored;   // top row first
  std::vector<bool> masked;            // top row first; true = transparent
};

inline Bytes IconImage(const IconImageData& image) {
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  const auto bits = static_cast<std::size_t>(image.bits);
  const std::size_t xorStride = (width * bits + 31) / 32 * 4;
  const std::size_t andStride = (width + 31) / 32 * 4;
  const std::size_t paletteAt = 40;
  const std::size_t xorAt = paletteAt + image.palette.size() * 4;
  const std::size_t andAt = xorAt + xorStride * height;
  Bytes entry(andAt + andStride * height, 0);
  PutU32(entry, 0, 40);
  PutU32(entry, 4, static_cast<std::uint32_t>(width));
  PutU32(entry, 8, static_cast<std::uint32_t>(2 * height));
  PutU16(entry, 12, 1);
  PutU16(entry, 14, static_cast<std::uint32_t>(bits));
  PutU32(entry, 32, static_cast<std::uint32_t>(image.palette.size()));
  for (std::size_t i = 0; i < image.palette.size(); ++i) PutU32(entry, paletteAt + i * 4, image.palette[i]);
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t row = height - 1 - y;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t value = image.stored[y * width + x];
      const std::size_t bit = x * bits;
      std::uint8_t* colour = &entry[xorAt + row * xorStride + bit / 8];
      if (bits <= 8) {
        *colour = static_cast<std::uint8_t>(*colour | value << (8 - bits - bit % 8));
      } else {
        for (std::size_t b = 0; b < bits / 8; ++b) colour[b] = static_cast<std::uint8_t>(value >> (8 * b));
      }
      if (image.masked[y * width + x]) {
        entry[andAt + row * andStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return entry;
}

// An icon file holding the given image entries in order, each described in the
// directory by the size of its header.
inline Bytes IconFile(const std::vector<Bytes>& entries) {
  Bytes file(6 + 16 * entries.size(), 0);
  PutU16(file, 2, 1);
  PutU16(file, 4, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    file[at] = entries[i].size() >= 12 ? entries[i][4] : 0;
    file[at + 1] = file[at];
    PutU16(file, at + 4, 1);
    PutU32(file, at + 8, static_cast<std::uint32_t>(entries[i].size()));
    PutU32(file, at + 12, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), entries[i].begin(), entries[i].end());
  }
  return file;
}

}  // namespace testfiles

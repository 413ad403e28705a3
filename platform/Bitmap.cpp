#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Bounds.h"

namespace vcl {

TBitmap::TBitmap(int width, int height) { Resize(width, height); }

void TBitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  std::vector<TColor> resized(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), clWhite);
  const int keepW = std::min(width, width_);
  const int keepH = std::min(height, height_);
  for (int y = 0; y < keepH; ++y) {
    std::copy_n(Row(y), keepW, resized.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

void TBitmap::Fill(TColor c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void TBitmap::Draw(int x, int y, const TBitmap& source) {
  const TBounds part = Intersection({x, y, source.width_, source.height_}, {0, 0, width_, height_});
  if (part.Empty()) return;
  const auto count = static_cast<std::size_t>(part.Width);
  for (int row = part.Top; row < part.Bottom(); ++row) {
    std::memcpy(Row(row) + part.Left, source.Row(row - y) + (part.Left - x), count * sizeof(TColor));
  }
}

namespace {

std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

TBitmap TBitmap::FromBmp(std::span<const std::uint8_t> file) {
  constexpr std::size_t kFileHeader = 14;
  if (file.size() < kFileHeader + 40 || file[0] != 'B' || file[1] != 'M') {
    throw EInvalidGraphic("Bitmap image is not valid");
  }
  const std::uint32_t dataOffset = ReadU32(file, 10);
  const std::uint32_t infoSize = ReadU32(file, kFileHeader);
  const auto width = static_cast<std::int32_t>(ReadU32(file, kFileHeader + 4));
  const auto rawHeight = static_cast<std::int32_t>(ReadU32(file, kFileHeader + 8));
  const std::uint16_t bitCount = ReadU16(file, kFileHeader + 14);
  const std::uint32_t compression = ReadU32(file, kFileHeader + 16);
  if (infoSize < 40 || bitCount != 24 || compression != 0 || width <= 0 || rawHeight == 0 || width > 65535 ||
      rawHeight > 65535 || rawHeight < -65535) {
    throw EInvalidGraphic("Bitmap image is not valid");
  }
  const bool bottomUp = rawHeight > 0;
  const int height = bottomUp ? rawHeight : -rawHeight;
  // 64-bit on purpose: with a 32-bit size_t a lying header could wrap the product below the file size.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
  if (dataOffset > file.size() || file.size() - dataOffset < stride * static_cast<std::uint64_t>(height)) {
    throw EInvalidGraphic("Bitmap image is not valid");
  }
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    const std::size_t fileRow = static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    const std::uint8_t* src = file.data() + dataOffset + fileRow * static_cast<std::size_t>(stride);
    TColor* dst = bitmap.Row(y);
    for (int x = 0; x < width; ++x, src += 3) dst[x] = RGBColor(src[2], src[1], src[0]);
  }
  return bitmap;
}

}  // namespace vcl

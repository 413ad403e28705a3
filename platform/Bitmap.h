// An off-screen picture in memory, 32-bit XRGB (0x00RRGGBB), and the one way we
// draw: an opaque copy of a whole source at its own size, clipped to the target.
// Portable: no window system here, so the scene and the tests can use it as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace vcl {

using TColor = std::uint32_t;  // 0x00RRGGBB

constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (TColor{r} << 16) | (TColor{g} << 8) | TColor{b};
}
constexpr TColor clWhite = RGBColor(255, 255, 255);

class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Keeps the pixels that still fit; new pixels are white, as a new bitmap is.
  void SetWidth(int width) { Resize(width, height_); }
  void SetHeight(int height) { Resize(width_, height); }
  void SetSize(int width, int height) { Resize(width, height); }

  TColor Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
  void SetPixel(int x, int y, TColor c) { pixels_[Index(x, y)] = c; }
  const TColor* Row(int y) const { return pixels_.data() + Index(0, y); }
  TColor* Row(int y) { return pixels_.data() + Index(0, y); }
  std::span<const TColor> Pixels() const { return pixels_; }
  void Fill(TColor c);

  // Opaque copy of source with its top-left corner at (x, y), clipped to this bitmap.
  void Draw(int x, int y, const TBitmap& source);

  // Reads an uncompressed 24-bit Windows bitmap (bottom-up or top-down).
  static TBitmap FromBmp(std::span<const std::uint8_t> file);

 private:
  void Resize(int width, int height);
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<TColor> pixels_;
};

}  // namespace vcl

// Pictures for driving the scene without the program's artwork: a logo whose every
// pixel says which logo column it came from, so a frame tells where the logo was
// drawn, and the plain white flake.
#pragma once

#include <optional>

#include "platform/Bitmap.h"

namespace scene_model {

inline constexpr int kLogoWidth = 709;
inline constexpr int kLogoHeight = 191;

// Red and green hold the logo column, blue the row; blue never reaches 255, so no
// logo pixel is ever white.
inline vcl::TBitmap MakeLogo(int width = kLogoWidth, int height = kLogoHeight) {
  vcl::TBitmap logo(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      logo.SetPixel(x, y,
                    vcl::RGBColor(static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
                                  static_cast<std::uint8_t>(y % 255 == 254 ? 0 : y % 255)));
    }
  }
  return logo;
}

inline vcl::TBitmap MakeFlake() {
  vcl::TBitmap flake(3, 3);
  flake.Fill(vcl::clWhite);
  return flake;
}

// A flake whose pixels all differ, so that drawing order shows wherever flakes overlap.
inline vcl::TBitmap MakeManyColouredFlake() {
  vcl::TBitmap flake(3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x)
      flake.SetPixel(x, y, vcl::RGBColor(255, static_cast<std::uint8_t>(40 * y), static_cast<std::uint8_t>(40 * x)));
  }
  return flake;
}

// The logo's x in a frame, read from the first pixel of the given row that no flake covers.
inline std::optional<int> LogoXIn(const vcl::TBitmap& frame, int row = 0) {
  for (int x = 0; x < frame.Width(); ++x) {
    const vcl::TColor c = frame.Pixel(x, row);
    if (c == vcl::clWhite) continue;
    const int logoColumn = static_cast<int>((c >> 16) & 0xFF) | static_cast<int>((c >> 8) & 0xFF) << 8;
    return x - logoColumn;
  }
  return std::nullopt;
}

inline int CountWhite(const vcl::TBitmap& frame) {
  int count = 0;
  for (vcl::TColor c : frame.Pixels()) count += c == vcl::clWhite ? 1 : 0;
  return count;
}

}  // namespace scene_model

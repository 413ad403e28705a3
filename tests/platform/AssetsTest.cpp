#include "platform/EmbeddedResources.h"

#include <gtest/gtest.h>

#include "assets/FlakeColour.h"
#include "platform/Bitmap.h"

namespace {

using vcl::RGBColor;
using vcl::TBitmap;
using vcl::TColor;

std::uint32_t FileU32(std::span<const std::uint8_t> file, std::size_t at) {
  return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
         std::uint32_t{file[at + 3]} << 24;
}

// The form's auto-size and the scene's rules take these shapes for granted.
void ExpectBottomUpUncompressed24Bit(std::span<const std::uint8_t> file) {
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(24u, FileU32(file, 28) & 0xffff);
  EXPECT_EQ(0u, FileU32(file, 30));
  EXPECT_LT(0, static_cast<std::int32_t>(FileU32(file, 22)));
}

TEST(Assets, LogoIsDarkLineArtOnTheGreyField) {
  ExpectBottomUpUncompressed24Bit(vcl::FindEmbeddedResource("LOGGA"));
  const TBitmap logo = TBitmap::FromBmp(vcl::FindEmbeddedResource("LOGGA"));
  ASSERT_EQ(709, logo.Width());
  ASSERT_EQ(191, logo.Height());
  constexpr TColor kField = RGBColor(207, 207, 207);
  std::size_t field = 0, black = 0;
  for (TColor pixel : logo.Pixels()) {
    // The tests tell a flake on screen by its colour.
    ASSERT_NE(assets::kFlakeColour, pixel);
    const auto r = pixel >> 16 & 0xff, g = pixel >> 8 & 0xff, b = pixel & 0xff;
    if (pixel == kField) {
      ++field;
      continue;
    }
    // Anything off the field is line art, darker than the field in every channel:
    // the flakes are the only light thing on screen.
    ASSERT_LT(r, 207u);
    ASSERT_LT(g, 207u);
    ASSERT_LT(b, 207u);
    if (r < 64 && g < 64 && b < 64) ++black;
  }
  EXPECT_GT(field, logo.Pixels().size() / 2);
  EXPECT_GT(black, logo.Pixels().size() / 100);
}

TEST(Assets, FlakeIsThreeByThreeOfTheFlakeColour) {
  ExpectBottomUpUncompressed24Bit(vcl::FindEmbeddedResource("FLINGA"));
  const TBitmap flake = TBitmap::FromBmp(vcl::FindEmbeddedResource("FLINGA"));
  ASSERT_EQ(3, flake.Width());
  ASSERT_EQ(3, flake.Height());
  for (TColor pixel : flake.Pixels()) EXPECT_EQ(assets::kFlakeColour, pixel);
}

}  // namespace

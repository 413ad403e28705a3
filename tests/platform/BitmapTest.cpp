/*
 * Tests reading 24-bit BMP files into a bitmap, drawing one bitmap onto another with clipping, and
 * resizing. The source pictures come from Distinct, whose colours depend on the position, so a
 * pixel that lands in the wrong place shows up as a wrong colour. For the reader, testfiles::Bmp24
 * turns such a picture into file bytes, which are either decoded and compared with the picture or
 * damaged first and expected to throw EInvalidGraphic.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ImageFileWriters.h"

namespace {

// Names each case of a table after its `name` field.
constexpr auto NameOfCase = [](const auto& test) { return test.param.name; };

using testfiles::Bytes;
using vcl::RGBColor;
using vcl::TBitmap;
using vcl::TColor;

// Every pixel different, so a swapped row, column or channel shows.
TBitmap Distinct(int width, int height) {
  TBitmap picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixel (1, 2) becomes red 8, green 24, blue 16. The factors 7 and 11 are odd, so red tells
      // 256 neighbouring columns apart and green 256 rows; beyond that the casts wrap and the
      // values repeat.
      picture.SetPixel(x, y,
                       RGBColor(static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 11 + 2),
                                static_cast<std::uint8_t>(x * 3 + y * 5 + 3)));
    }
  }
  return picture;
}

// The sizes are asserted first because the loops read both pictures with the expected one's
// bounds. A failed ASSERT leaves only this helper, not the test that called it.
void ExpectSamePixels(const TBitmap& expected, const TBitmap& actual) {
  ASSERT_EQ(expected.Width(), actual.Width());
  ASSERT_EQ(expected.Height(), actual.Height());
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      ASSERT_EQ(expected.Pixel(x, y), actual.Pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

// Widths 1..5 give every amount of row padding (3, 2, 1, 0 bytes and 3 again).
TEST(BitmapFromBmp, ReadsBottomUpAndTopDownRowsWithEveryPadding) {
  for (int width = 1; width <= 5; ++width) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (topDown ? " top-down" : " bottom-up"));
      const TBitmap picture = Distinct(width, 3);
      // The same picture is written in both row orders, so the reader has to undo the order and
      // skip the padding to get equal pixels.
      ExpectSamePixels(picture, TBitmap::FromBmp(testfiles::Bmp24(picture, topDown)));
    }
  }
}

struct HostileBmp {
  std::string name;
  // Damages a well-formed file in place, so that each case differs from a readable one in a single
  // respect.
  std::function<void(Bytes&)> spoil;
};

class BitmapFromHostileBmp : public testing::TestWithParam<HostileBmp> {};

TEST_P(BitmapFromHostileBmp, Throws) {
  // A row of 3 pixels takes 9 bytes and is padded to 12, so the pixel data is 24 bytes after 54
  // bytes of headers, 78 in all. The offsets and sizes in the table below count on this layout.
  Bytes file = testfiles::Bmp24(Distinct(3, 2));
  GetParam().spoil(file);
  EXPECT_THROW(TBitmap::FromBmp(file), vcl::EInvalidGraphic);
}

// The header fields are little-endian and the sizes signed: 0xfffffffd is a width of -3. A
// negative height marks top-down rows, but 0x80000000 has no positive counterpart in 32 bits, so
// it cannot simply be negated. A data offset of 60 lies inside the file yet leaves 18 bytes where
// the two rows need 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapFromHostileBmp,
    testing::Values(HostileBmp{"Empty", [](Bytes& f) { f.clear(); }},
                    HostileBmp{"CutInsideInfoHeader", [](Bytes& f) { f.resize(53); }},
                    HostileBmp{"LastPixelByteMissing", [](Bytes& f) { f.pop_back(); }},
                    HostileBmp{"NotBM", [](Bytes& f) { f[1] = 'A'; }},
                    HostileBmp{"InfoHeaderTooSmall", [](Bytes& f) { testfiles::PutU32(f, 14, 12); }},
                    HostileBmp{"EightBitsPerPixel", [](Bytes& f) { testfiles::PutU16(f, 28, 8); }},
                    HostileBmp{"RunLengthCompressed", [](Bytes& f) { testfiles::PutU32(f, 30, 1); }},
                    HostileBmp{"ZeroWidth", [](Bytes& f) { testfiles::PutU32(f, 18, 0); }},
                    HostileBmp{"NegativeWidth", [](Bytes& f) { testfiles::PutU32(f, 18, 0xfffffffd); }},
                    HostileBmp{"ZeroHeight", [](Bytes& f) { testfiles::PutU32(f, 22, 0); }},
                    HostileBmp{"MostNegativeHeight", [](Bytes& f) { testfiles::PutU32(f, 22, 0x80000000); }},
                    HostileBmp{"HugeSizeInTinyFile",
                               [](Bytes& f) {
                                 // Rows of 196608 bytes times 65535 come to about 12.9 billion
                                 // bytes, more than 32 bits can count. The size check must not
                                 // wrap round to something small enough to pass.
                                 testfiles::PutU32(f, 18, 65535);
                                 testfiles::PutU32(f, 22, 65535);
                               }},
                    HostileBmp{"DataOffsetPastEnd", [](Bytes& f) { testfiles::PutU32(f, 10, 0xfffffff0); }},
                    HostileBmp{"DataOffsetLeavesTooFewRows", [](Bytes& f) { testfiles::PutU32(f, 10, 60); }}),
    NameOfCase);

// The last three bytes of the file are only padding of the final row, so this also fixes that a
// file lacking nothing but padding is rejected.
TEST(BitmapFromBmp, EveryTruncationThrows) {
  const Bytes file = testfiles::Bmp24(Distinct(3, 2));
  for (std::size_t size = 0; size < file.size(); ++size) {
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_THROW(TBitmap::FromBmp(prefix), vcl::EInvalidGraphic) << size << " bytes";
  }
}

// The scene's own case: a 650 x 191 buffer, a 3 x 3 flake and the wider logo.
struct DrawCase {
  std::string name;
  int x;
  int y;
  int sourceWidth;
  int sourceHeight;
};

class BitmapDraw : public testing::TestWithParam<DrawCase> {};

// Each target pixel is checked, not only the drawn area, so a write that spills into a
// neighbouring row or column is caught as well.
TEST_P(BitmapDraw, CopiesExactlyTheOverlapAndLeavesTheRest) {
  const DrawCase& c = GetParam();
  constexpr TColor kBackground = RGBColor(1, 2, 3);
  TBitmap target(650, 191);
  target.Fill(kBackground);
  const TBitmap source = Distinct(c.sourceWidth, c.sourceHeight);
  target.Draw(c.x, c.y, source);
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) {
      // The far edges are exclusive. With x = -1 the source's column 0 falls off the left, and
      // target column 0 shows source column 1.
      const bool covered = x >= c.x && x < c.x + c.sourceWidth && y >= c.y && y < c.y + c.sourceHeight;
      const TColor expected = covered ? source.Pixel(x - c.x, y - c.y) : kBackground;
      ASSERT_EQ(expected, target.Pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

// Both logo cases cover the whole target although they start left of it: at -50 the 650 columns
// show source columns 50 to 699, at -10 columns 10 to 659. The "Just" cases touch an edge from
// outside and must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapDraw,
    testing::Values(DrawCase{"Inside", 10, 20, 3, 3}, DrawCase{"AtOrigin", 0, 0, 3, 3},
                    DrawCase{"NegativeX", -1, 5, 3, 3}, DrawCase{"NegativeY", 5, -2, 3, 3},
                    DrawCase{"NegativeXAndY", -2, -2, 3, 3}, DrawCase{"FlakeAtLastColumnLeavesOneColumn", 649, 0, 3, 3},
                    DrawCase{"PartlyPastRight", 648, 100, 3, 3}, DrawCase{"PartlyPastBottom", 100, 189, 3, 3},
                    DrawCase{"PartlyPastBottomRight", 648, 189, 3, 3}, DrawCase{"JustPastRight", 650, 0, 3, 3},
                    DrawCase{"JustPastBottom", 0, 191, 3, 3}, DrawCase{"JustBeforeLeft", -3, 0, 3, 3},
                    DrawCase{"JustAboveTop", 0, -3, 3, 3}, DrawCase{"LogoSwayedLeft", -50, 0, 709, 191},
                    DrawCase{"LogoSwayedRight", -10, 0, 709, 191}, DrawCase{"EmptySource", 5, 5, 0, 0}),
    NameOfCase);

// The two calls come one after the other, so the width set first has to survive the height change
// that follows.
TEST(BitmapSize, WidthThenHeightGivesAWhiteBitmap) {
  TBitmap buffer;
  buffer.SetWidth(650);
  buffer.SetHeight(191);
  ASSERT_EQ(650, buffer.Width());
  ASSERT_EQ(191, buffer.Height());
  for (TColor pixel : buffer.Pixels()) ASSERT_EQ(vcl::clWhite, pixel);
}

TEST(BitmapSize, GrowingKeepsPixelsAndWhitensTheNewOnes) {
  TBitmap picture = Distinct(2, 2);
  // The resizing below works in place, so the old pixels are kept here for the comparison.
  const TBitmap original = picture;
  // A wider row shifts the rows after it: stored row by row, pixel (0, 1) moves from index 2 to
  // index 3. Merely lengthening the buffer would scramble the picture.
  picture.SetWidth(3);
  picture.SetHeight(3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const TColor expected = x < 2 && y < 2 ? original.Pixel(x, y) : vcl::clWhite;
      EXPECT_EQ(expected, picture.Pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

}  // namespace

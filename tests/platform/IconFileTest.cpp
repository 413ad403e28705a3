/*
 * Tests the reader that turns an icon file into a list of 32-bit ARGB images. It checks the
 * embedded icon for sizes, depths and a few telling pixels, then small icons made in memory for
 * each supported depth, and last damaged files. Make builds an icon together with the pixels it
 * should decode to; the damage tests reuse its file and spoil single fields. Damage must end in
 * EInvalidGraphic, and for the table cases also in a message that names the right cause.
 */
#include "platform/IconFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ImageFileWriters.h"
#include "platform/EmbeddedResources.h"

namespace {

// Names each case of a table after its `name` field.
constexpr auto NameOfCase = [](const auto& test) { return test.param.name; };

using testfiles::Bytes;
using vcl::ReadIconFile;
using vcl::TIconImage;

// Pixels are packed as 0xAARRGGBB, and the narrowing casts in these four helpers drop the higher
// channels: 0x80102030 has red 0x10 and alpha 0x80.
std::uint8_t Red(std::uint32_t argb) { return static_cast<std::uint8_t>(argb >> 16); }
std::uint8_t Green(std::uint32_t argb) { return static_cast<std::uint8_t>(argb >> 8); }
std::uint8_t Blue(std::uint32_t argb) { return static_cast<std::uint8_t>(argb); }
std::uint8_t Alpha(std::uint32_t argb) { return static_cast<std::uint8_t>(argb >> 24); }
// Rows run from the top, one after another. at() throws for an index past the end, but an x beyond
// the width would quietly land in the next row.
std::uint32_t PixelAt(const TIconImage& image, int x, int y) {
  return image.pixels.at(static_cast<std::size_t>(y * image.width + x));
}

// ------------------------------------------------------------ our own icon

struct OurImage {
  int size;
  // The depth stored in the file; the decoded pixels are 32-bit whatever it says.
  int bits;
};

// The first part of the parameter is the image's position in the file, so the tests fix the order
// of the images too.
class OurIcon : public testing::TestWithParam<std::tuple<std::size_t, OurImage>> {};

TEST_P(OurIcon, HasTheSizeDepthAndShape) {
  const auto [index, expected] = GetParam();
  const std::vector<TIconImage> images = ReadIconFile(vcl::FindEmbeddedResource("MAINICON"));
  // Must stop the test here, since the indexing below would otherwise go past the end of a shorter
  // list.
  ASSERT_EQ(3u, images.size());
  const TIconImage& image = images[index];
  ASSERT_EQ(expected.size, image.width);
  ASSERT_EQ(expected.size, image.height);
  EXPECT_EQ(expected.bits, image.bitsPerPixel);
  ASSERT_EQ(static_cast<std::size_t>(image.width * image.height), image.pixels.size());

  // The drawing does not fill its square, so the four corners must be fully transparent and the
  // middle opaque and mainly green.
  const int last = expected.size - 1;
  for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
    EXPECT_EQ(0, Alpha(PixelAt(image, x, y))) << "corner " << x << "," << y;
  }
  const std::uint32_t middle = PixelAt(image, expected.size / 2, expected.size / 2);
  EXPECT_EQ(255, Alpha(middle));
  EXPECT_GT(Green(middle), Red(middle));
  EXPECT_GT(Green(middle), Blue(middle));
}

INSTANTIATE_TEST_SUITE_P(Images, OurIcon,
                         testing::Values(std::tuple{std::size_t{0}, OurImage{16, 4}},
                                         std::tuple{std::size_t{1}, OurImage{32, 8}},
                                         std::tuple{std::size_t{2}, OurImage{48, 8}}),
                         [](const testing::TestParamInfo<OurIcon::ParamType>& image) {
                           const int size = std::get<1>(image.param).size;
                           return std::to_string(size) + "x" + std::to_string(size);
                         });

TEST(OurIconArt, SmallestShowsThreeShadesOfGreen) {
  const TIconImage small = ReadIconFile(vcl::FindEmbeddedResource("MAINICON")).at(0);
  // The coordinates fit the 16 x 16 drawing only: one point on each visible face, to be adjusted
  // if the art changes.
  const std::uint32_t lid = PixelAt(small, 8, 4), left = PixelAt(small, 4, 9), right = PixelAt(small, 11, 9);
  for (std::uint32_t face : {lid, left, right}) {
    EXPECT_EQ(255, Alpha(face));
    EXPECT_GT(Green(face), Red(face));
    EXPECT_GT(Green(face), Blue(face));
  }
  // Lit from above: the lid brightest, then the left face, then the right.
  EXPECT_GT(Green(lid), Green(left));
  EXPECT_GT(Green(left), Green(right));
}

// ----------------------------------------------- every depth, made to order

struct DepthCase {
  std::string name;
  int bits;
  bool alphaChannel;  // 32 bits only: the fourth byte carries alpha
};

// An image of `width` x 2 with a different colour and a mask bit per pixel,
// and the pixels the reader should make of it.
struct MadeImage {
  Bytes file;
  std::vector<std::uint32_t> expected;
};

// Builds the stored data and the expected result side by side, pixel by pixel. Every third pixel
// is masked, beginning with the first: pixel 0 is expected as 0x00102030, since masking clears the
// alpha but keeps the colour, and pixel 1 as 0xff204060.
MadeImage Make(const DepthCase& c, int width) {
  testfiles::IconImageData data{width, 2, c.bits, {}, {}, {}};
  MadeImage made;
  const std::size_t count = static_cast<std::size_t>(width) * 2;
  for (std::size_t i = 0; i < count; ++i) {
    const bool masked = i % 3 == 0;
    // From the sixteenth pixel on the product needs more than 24 bits: 0x102030 * 16 is 0x1020300,
    // cut to 0x020300 so that it cannot run into the alpha byte.
    const auto rgb = static_cast<std::uint32_t>(0x102030 * (i + 1)) & 0xffffffu;
    std::uint32_t alpha = masked ? 0 : 255;
    if (c.bits <= 8) {
      const std::size_t colours = std::size_t{1} << c.bits;
      const std::size_t index = i % colours;
      // Indices first appear in the order 0, 1, 2, so push_back puts each colour at its own index.
      // Once they repeat, the palette stays as it is: at 1 bit, pixel 2 uses index 0 again and is
      // expected in pixel 0's colour, not its own.
      if (data.palette.size() <= index) data.palette.push_back(rgb);
      data.stored.push_back(static_cast<std::uint32_t>(index));
      made.expected.push_back(data.palette[index] | alpha << 24);
    } else {
      // The alpha channel overrides the mask: pixel 3 is masked, yet alpha 60 is expected. Pixel 1
      // has alpha 20, so even the narrowest image has a fourth byte that is not zero.
      if (c.alphaChannel) alpha = static_cast<std::uint32_t>(i * 20 % 256);
      // Without an alpha channel the fourth byte is 0 in every pixel. The reader must then take
      // the transparency from the mask, or the whole image would vanish.
      data.stored.push_back(rgb | (c.alphaChannel ? alpha << 24 : 0));
      made.expected.push_back(rgb | alpha << 24);
    }
    data.masked.push_back(masked);
  }
  made.file = testfiles::IconFile({testfiles::IconImage(data)});
  return made;
}

class IconDepth : public testing::TestWithParam<DepthCase> {};

// Widths 1..9 give every row padding and rows that cross byte boundaries of
// both the colour bits and the mask.
TEST_P(IconDepth, DecodesColoursAndMaskForEveryRowWidth) {
  for (int width = 1; width <= 9; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    const MadeImage made = Make(GetParam(), width);
    const std::vector<TIconImage> images = ReadIconFile(made.file);
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(width, images[0].width);
    // An icon's header gives twice the height, colours and mask together, so the reader has to
    // halve it.
    EXPECT_EQ(2, images[0].height);
    EXPECT_EQ(GetParam().bits, images[0].bitsPerPixel);
    EXPECT_EQ(made.expected, images[0].pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, IconDepth,
                         testing::Values(DepthCase{"OneBit", 1, false}, DepthCase{"FourBits", 4, false},
                                         DepthCase{"EightBits", 8, false}, DepthCase{"TwentyFourBits", 24, false},
                                         DepthCase{"ThirtyTwoBitsWithAlpha", 32, true},
                                         DepthCase{"ThirtyTwoBitsMaskOnly", 32, false}),
                         NameOfCase);

TEST(IconFile, SkipsPngImagesAndKeepsTheRest) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  const Bytes bitmap = Make({"", 8, false}, 4).file;
  // Strips the 6-byte directory header and the one 16-byte entry, leaving the bare image, so that
  // IconFile can write a new directory for both images.
  const Bytes bitmapEntry(bitmap.begin() + 22, bitmap.end());
  const std::vector<TIconImage> images = ReadIconFile(testfiles::IconFile({png, bitmapEntry}));
  ASSERT_EQ(1u, images.size());
  // The width of 4 shows that the image kept is the bitmap that came second.
  EXPECT_EQ(4, images[0].width);
}

// --------------------------------------------------------- hostile files

// Offsets into a one-image icon: the directory entry, then the image's header.
constexpr std::size_t kEntry = 6;
// Within a directory entry, the image's byte count is at 8 and its offset in the file at 12.
constexpr std::size_t kEntrySize = kEntry + 8;
constexpr std::size_t kEntryOffset = kEntry + 12;
// The image follows the directory at once: 6 bytes of header and one entry of 16.
constexpr std::size_t kHeader = 22;

struct HostileIcon {
  std::string name;
  std::function<void(Bytes&)> spoil;
  std::string reason;  // part of the message, so the right check is the one that fired
};

class IconFileHostile : public testing::TestWithParam<HostileIcon> {};

TEST_P(IconFileHostile, ThrowsInvalidGraphic) {
  Bytes file = Make({"", 8, false}, 3).file;
  GetParam().spoil(file);
  try {
    ReadIconFile(file);
    // Reached only if the reader did not throw. An exception of another type is not caught below,
    // so GoogleTest reports it as a failure.
    FAIL() << "accepted";
  } catch (const vcl::EInvalidGraphic& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find(GetParam().reason)) << e.what();
  }
}

void SetU16(Bytes& f, std::size_t at, std::uint32_t v) { testfiles::PutU16(f, at, v); }
void SetU32(Bytes& f, std::size_t at, std::uint32_t v) { testfiles::PutU32(f, at, v); }

// The image shrinks by `bytes` at its end, and the directory says so.
void CutImage(Bytes& f, std::size_t bytes) {
  // Both steps are needed: with the old size left in the directory, the image would reach past the
  // end of the file, and the "outside the file" check would fire before the one under test.
  f.resize(f.size() - bytes);
  SetU32(f, kEntrySize, testfiles::GetU32(f, kEntrySize) - static_cast<std::uint32_t>(bytes));
}

// Offsets after kHeader are fields of the image's header: size at 0, width at 4, doubled height at
// 8, depth at 14, compression at 16, palette count at 32. The height limit is therefore tested
// with 2 * 257, and an odd value cannot be halved. CutInsideHeader removes all but 20 bytes of the
// image, fewer than the 40 of its header.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconFileHostile,
    testing::Values(
        HostileIcon{"Empty", [](Bytes& f) { f.clear(); }, "too short"},
        HostileIcon{"CutInsideDirectory", [](Bytes& f) { f.resize(5); }, "too short"},
        HostileIcon{"CursorFile", [](Bytes& f) { SetU16(f, 2, 2); }, "not an icon"},
        HostileIcon{"ReservedWordSet", [](Bytes& f) { SetU16(f, 0, 1); }, "not an icon"},
        HostileIcon{"NoImages", [](Bytes& f) { SetU16(f, 4, 0); }, "no images"},
        HostileIcon{"MoreEntriesThanTheFileHolds", [](Bytes& f) { SetU16(f, 4, 500); }, "shorter than its directory"},
        HostileIcon{"ImageOffsetPastEnd", [](Bytes& f) { SetU32(f, kEntryOffset, 0xfffffff0); }, "outside the file"},
        HostileIcon{"ImageSizePastEnd", [](Bytes& f) { SetU32(f, kEntrySize, 0xffffffff); }, "outside the file"},
        HostileIcon{"ImageInsideDirectory", [](Bytes& f) { SetU32(f, kEntryOffset, 0); }, "outside the file"},
        HostileIcon{"ImageOfNoBytes", [](Bytes& f) { SetU32(f, kEntrySize, 0); }, "outside the file"},
        HostileIcon{"TwoEntriesShareTheImage",
                    [](Bytes& f) {
                      // A second directory entry pointing at the same bytes.
                      const Bytes entry(f.begin() + kEntry, f.begin() + kEntry + 16);
                      // The entry was copied out first because insert may not take its source from
                      // the vector it changes. The 16 new bytes push the image from 22 to 38.
                      f.insert(f.begin() + kEntry + 16, entry.begin(), entry.end());
                      SetU16(f, 4, 2);
                      // Sets the offset field of both entries to the image's new place; left at
                      // 22, they would point into the second entry and a different check would
                      // fire.
                      for (std::size_t at : {kEntryOffset, kEntryOffset + 16}) SetU32(f, at, 38);
                    },
                    "overlap"},
        HostileIcon{"HeaderSizeTooSmall", [](Bytes& f) { SetU32(f, kHeader, 12); }, "header"},
        HostileIcon{"HeaderSizePastImage", [](Bytes& f) { SetU32(f, kHeader, 4000); }, "header"},
        HostileIcon{"CutInsideHeader", [](Bytes& f) { CutImage(f, f.size() - kHeader - 20); }, "header"},
        HostileIcon{"ZeroWidth", [](Bytes& f) { SetU32(f, kHeader + 4, 0); }, "size"},
        HostileIcon{"NegativeWidth", [](Bytes& f) { SetU32(f, kHeader + 4, 0xffffffff); }, "size"},
        HostileIcon{"WiderThan256", [](Bytes& f) { SetU32(f, kHeader + 4, 257); }, "size"},
        HostileIcon{"OddDoubledHeight", [](Bytes& f) { SetU32(f, kHeader + 8, 3); }, "size"},
        HostileIcon{"NegativeHeight", [](Bytes& f) { SetU32(f, kHeader + 8, 0xfffffffc); }, "size"},
        HostileIcon{"TallerThan256", [](Bytes& f) { SetU32(f, kHeader + 8, 2 * 257); }, "size"},
        HostileIcon{"TwoBitsPerPixel", [](Bytes& f) { SetU16(f, kHeader + 14, 2); }, "colour depth"},
        HostileIcon{"SixteenBitsPerPixel", [](Bytes& f) { SetU16(f, kHeader + 14, 16); }, "colour depth"},
        HostileIcon{"Compressed", [](Bytes& f) { SetU32(f, kHeader + 16, 1); }, "compressed"},
        HostileIcon{"PaletteLargerThanDepth", [](Bytes& f) { SetU32(f, kHeader + 32, 257); }, "palette"},
        HostileIcon{"IndexOutsidePalette",
                    [](Bytes& f) {
                      // The palette shrinks to one colour; the second pixel still uses index 1.
                      SetU32(f, kHeader + 32, 1);
                    },
                    "outside the palette"},
        HostileIcon{"MaskCutShort", [](Bytes& f) { CutImage(f, 1); }, "truncated"},
        HostileIcon{"OnlyPngImages",
                    [](Bytes& f) {
                      const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
                      // Only the first bytes of the image change, so the directory stays valid.
                      // The sole image is then skipped as a PNG, and a file with nothing left to
                      // return must throw instead of giving an empty list.
                      std::copy(signature.begin(), signature.end(), f.begin() + kHeader);
                    },
                    "PNG"}),
    NameOfCase);

// Whatever a damaged file says, the reader answers with an image or with
// EInvalidGraphic, never with a crash or another error (run under a sanitizer
// this also proves that no read leaves the buffer).
TEST(IconFile, DamagedCopiesOfOurIconNeverEscapeAsOtherErrors) {
  const auto original = vcl::FindEmbeddedResource("MAINICON");
  // This comes to 6 + 48 + 40 + 64 = 158 bytes. The 4-bit first image has 16 palette colours of 4
  // bytes each.
  const std::size_t headersEnd = 6 + 3 * 16 + 40 + 16 * 4;  // directory, first image's header and palette
  // Steps of 7 keep the run short while the cuts still fall at every position within a 4-byte
  // field.
  for (std::size_t size = 0; size < original.size(); size += 7) {
    EXPECT_THROW(ReadIconFile(original.first(size)), vcl::EInvalidGraphic) << size << " bytes";
  }
  for (std::size_t at = 0; at < headersEnd; ++at) {
    for (int value : {0x00, 0x7f, 0xff}) {
      // A fresh copy each time, so that just one byte is wrong and the damage does not add up.
      Bytes damaged(original.begin(), original.end());
      damaged[at] = static_cast<std::uint8_t>(value);
      try {
        // Both outcomes pass, since some bytes, such as those of a palette colour, can change and
        // leave a readable icon. An exception of any other type escapes and fails the test.
        ReadIconFile(damaged);
      } catch (const vcl::EInvalidGraphic&) {
      }
    }
  }
}

}  // namespace

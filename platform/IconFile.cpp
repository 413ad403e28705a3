/*
 * Turns the uncompressed bitmaps of an icon file into 0xAARRGGBB pixels. ReadIconFile has
 * ReadDirectory check the whole directory first, then hands the bytes of each non-PNG image to
 * DecodeBitmap, which takes offsets and strides from ReadLayout and fetches pixels one at a time
 * with ColourAt and MaskedAt. Those offsets count from the start of the image's own bytes, not of
 * the file. A failed check throws EInvalidGraphic, so one bad bitmap loses the entire file.
 */
#include "platform/IconFile.h"

#include <algorithm>
#include <string>

namespace vcl {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::int32_t kMaxSide = 256;  // the directory has one byte per side, 0 meaning 256
constexpr std::uint16_t kTypeIcon = 1;

[[noreturn]] void Invalid(const std::string& why) { throw EInvalidGraphic("Icon image is not valid: " + why); }

// Every read of the file goes through these, so a lying header can never reach
// past the bytes we were given.
std::uint8_t U8(std::span<const std::uint8_t> b, std::size_t at) {
  if (at >= b.size()) Invalid("data ends early");
  return b[at];
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  // Low byte first: 0x34 0x12 reads as 0x1234.
  return static_cast<std::uint16_t>(U8(b, at) | U8(b, at + 1) << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{U16(b, at)} | std::uint32_t{U16(b, at + 2)} << 16;
}
std::int32_t I32(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

// Both fields are read as 32 bits but held in 64, so offset + size cannot wrap past the checks.
struct EntryBytes {
  std::uint64_t offset;
  std::uint64_t size;
};

std::vector<EntryBytes> ReadDirectory(std::span<const std::uint8_t> file) {
  if (file.size() < kDirectorySize) Invalid("file is too short for an icon directory");
  if (U16(file, 0) != 0 || U16(file, 2) != kTypeIcon) Invalid("file is not an icon");
  const std::size_t count = U16(file, 4);
  if (count == 0) Invalid("icon holds no images");
  // Two images give 6 + 2 * 16 = 38, the lowest offset at which image data may start.
  const std::size_t directoryEnd = kDirectorySize + count * kEntrySize;
  if (file.size() < directoryEnd) Invalid("file is shorter than its directory");

  std::vector<EntryBytes> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirectorySize + i * kEntrySize;
    // Only the size (byte 8) and offset (byte 12) are taken; dimensions and depth come from the
    // bitmap's own header.
    const EntryBytes entry{U32(file, at + 12), U32(file, at + 8)};
    if (entry.size == 0 || entry.offset < directoryEnd || entry.offset + entry.size > file.size()) {
      Invalid("image " + std::to_string(i) + " lies outside the file");
    }
    entries.push_back(entry);
  }
  // Images that share bytes would let a small file decode into any number of
  // large pictures; real icons never do it.
  std::vector<EntryBytes> byOffset = entries;
  // Sorts a copy, because the caller gets the entries in stored order.
  std::sort(byOffset.begin(), byOffset.end(), [](auto a, auto b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    // Once sorted, comparing neighbours is enough. Touching is allowed: 100 bytes at 38 may be
    // followed by an image at 138.
    if (byOffset[i].offset < byOffset[i - 1].offset + byOffset[i - 1].size) Invalid("images overlap");
  }
  return entries;
}

bool IsPng(std::span<const std::uint8_t> image) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size test comes first, so the comparison never runs past a shorter image.
  return image.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), image.begin());
}

std::uint32_t Rgb(std::span<const std::uint8_t> b, std::size_t at) {  // stored blue, green, red
  return std::uint32_t{U8(b, at + 2)} << 16 | std::uint32_t{U8(b, at + 1)} << 8 | U8(b, at);
}

struct BitmapLayout {
  std::int32_t width;
  std::int32_t height;
  int bitsPerPixel;
  std::size_t paletteAt;
  std::size_t colours;  // palette entries; 0 for direct colour
  std::size_t xorAt;
  std::size_t xorStride;
  std::size_t andAt;
  std::size_t andStride;
};

BitmapLayout ReadLayout(std::span<const std::uint8_t> image) {
  const std::uint32_t headerSize = U32(image, 0);
  // Longer headers are accepted, since the palette is placed after headerSize rather than after 40
  // bytes.
  if (headerSize < kInfoHeaderSize || headerSize > image.size()) Invalid("bitmap header has a bad size");
  BitmapLayout layout{};
  layout.width = I32(image, 4);
  const std::int32_t doubledHeight = I32(image, 8);  // colour rows, then as many mask rows
  layout.bitsPerPixel = U16(image, 14);
  const std::uint32_t compression = U32(image, 16);
  const std::uint32_t coloursUsed = U32(image, 32);
  if (layout.width < 1 || layout.width > kMaxSide || doubledHeight < 2 || doubledHeight > 2 * kMaxSide ||
      doubledHeight % 2 != 0) {
    Invalid("bad image size " + std::to_string(layout.width) + " x " + std::to_string(doubledHeight) + "/2");
  }
  layout.height = doubledHeight / 2;
  const int bits = layout.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    Invalid("unsupported colour depth " + std::to_string(bits));
  }
  if (compression != 0) Invalid("compressed bitmaps are not supported");
  if (bits <= 8) {
    const std::size_t paletteLimit = std::size_t{1} << bits;
    if (coloursUsed > paletteLimit) Invalid("palette is larger than the colour depth allows");
    // Zero means a full palette, 16 entries at 4 bits. Above 8 bits the field is ignored and
    // colours stays 0.
    layout.colours = coloursUsed != 0 ? coloursUsed : paletteLimit;
  }
  const auto width = static_cast<std::size_t>(layout.width);
  const auto height = static_cast<std::size_t>(layout.height);
  layout.paletteAt = headerSize;
  layout.xorAt = layout.paletteAt + layout.colours * 4;
  // Rows are padded to 32 bits: 17 pixels at 4 bits are 68 bits, so (68 + 31) / 32 * 4 = 12 bytes.
  layout.xorStride = (width * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  layout.andAt = layout.xorAt + layout.xorStride * height;
  layout.andStride = (width + 31) / 32 * 4;
  // The mask comes last, so its end bounds the palette and colour rows too. It is required even at
  // 32 bits.
  if (layout.andAt + layout.andStride * height > image.size()) Invalid("image data is truncated");
  return layout;
}

// The row is in stored order, so 0 is the bottom of the picture.
std::uint32_t ColourAt(std::span<const std::uint8_t> image, const BitmapLayout& l, std::size_t row, std::size_t x) {
  const std::size_t rowAt = l.xorAt + row * l.xorStride;
  const auto bits = static_cast<std::size_t>(l.bitsPerPixel);
  if (bits == 24) return Rgb(image, rowAt + x * 3);
  if (bits == 32) return Rgb(image, rowAt + x * 4) | std::uint32_t{U8(image, rowAt + x * 4 + 3)} << 24;
  const std::size_t bit = x * bits;
  // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1, shift
  // 8 - 4 - 4 = 0, the low half.
  const auto index =
      static_cast<std::size_t>(U8(image, rowAt + bit / 8) >> (8 - bits - bit % 8)) & ((std::size_t{1} << bits) - 1);
  // A palette may be shorter than the depth allows; a larger index would read colour rows as
  // palette entries.
  if (index >= l.colours) Invalid("colour index outside the palette");
  return Rgb(image, l.paletteAt + index * 4);
}

bool MaskedAt(std::span<const std::uint8_t> image, const BitmapLayout& l, std::size_t row, std::size_t x) {
  return (U8(image, l.andAt + row * l.andStride + x / 8) >> (7 - x % 8) & 1) != 0;
}

TIconImage DecodeBitmap(std::span<const std::uint8_t> image) {
  const BitmapLayout layout = ReadLayout(image);
  TIconImage icon{layout.width, layout.height, layout.bitsPerPixel, {}};
  const auto width = static_cast<std::size_t>(layout.width);
  const auto height = static_cast<std::size_t>(layout.height);
  icon.pixels.resize(width * height);
  bool anyAlpha = false;
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t row = height - 1 - y;  // stored bottom-up
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t colour = ColourAt(image, layout, row, x);
      anyAlpha = anyAlpha || (colour >> 24) != 0;
      const std::uint32_t maskAlpha = MaskedAt(image, layout, row, x) ? 0 : 0xff000000u;
      // At 32 bits the mask is ignored here; below that, colour has a zero top byte and the mask
      // alone decides.
      const std::uint32_t alpha = layout.bitsPerPixel == 32 ? colour & 0xff000000u : maskAlpha;
      icon.pixels[y * width + x] = (colour & 0x00ffffffu) | alpha;
    }
  }
  // Older 32-bit icons leave the fourth byte zero and rely on the mask alone.
  if (layout.bitsPerPixel == 32 && !anyAlpha) {
    // This has to wait until every pixel has been seen. All alphas are still 0, so OR is enough to
    // set them. With a 16 x 16 image, i = 35 is row 2, column 3, stored row 13.
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
      icon.pixels[i] |= MaskedAt(image, layout, height - 1 - i / width, i % width) ? 0 : 0xff000000u;
    }
  }
  return icon;
}

}  // namespace

std::vector<TIconImage> ReadIconFile(std::span<const std::uint8_t> file) {
  std::vector<TIconImage> images;
  for (const EntryBytes& entry : ReadDirectory(file)) {
    const auto image = file.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
    if (!IsPng(image)) images.push_back(DecodeBitmap(image));
  }
  // The directory has at least one entry, so an empty result means every image was skipped as PNG.
  if (images.empty()) Invalid("icon holds only PNG images, which are not supported");
  return images;
}

}  // namespace vcl

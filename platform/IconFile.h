// Reads Windows icon files (.ico) into plain RGBA images, so a window system
// that takes a list of pixel buffers (GTK's icon list) can show the program's
// multi-size icon. Portable: no window system here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"  // EInvalidGraphic

namespace vcl {

struct TIconImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // as stored: 1, 4, 8, 24 or 32
  // 0xAARRGGBB, top row first. Alpha is 0 where the mask hides the pixel and 255
  // elsewhere; 32-bit images that carry their own alpha channel keep it instead.
  std::vector<std::uint32_t> pixels;
};

// The file's bitmap images in stored order. PNG-compressed images (used by
// large modern icons) are skipped. Throws EInvalidGraphic for anything that is
// not a well-formed icon, and when no image remains.
std::vector<TIconImage> ReadIconFile(std::span<const std::uint8_t> file);

}  // namespace vcl

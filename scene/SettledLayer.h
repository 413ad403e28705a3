// The flakes that will never move again, kept as one picture: their pixels, and per
// row the spans they cover. Composing a frame then costs one copy of the frame,
// however many flakes have settled, because every pixel comes either from the logo
// or from this picture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace scene {

class TSettledLayer {
 public:
  void Reset(int width, int height);
  void Clear();

  // Paints the flake with its top-left corner at (x, y) over the flakes already here,
  // clipped to the layer, as drawing it last in a frame would.
  void Add(int x, int y, const vcl::TBitmap& flake);

  // Draws the logo with its top-left corner at (logoLeft, 0) and the settled flakes
  // over it. Pixels that neither covers keep what the target held.
  void ComposeOver(vcl::TBitmap& target, const vcl::TBitmap& logo, int logoLeft) const;

 private:
  struct Span {
    std::int32_t begin;
    std::int32_t end;
  };
  void Cover(std::vector<Span>& row, std::int32_t begin, std::int32_t end);

  vcl::TBitmap image_;
  // Sorted, disjoint and never touching, so a row is as few copies as it can be.
  std::vector<std::vector<Span>> coveredRows_;
};

}  // namespace scene

// The flakes that will never move again, kept as one picture the size of the frame:
// per pixel, whether a settled flake covers it and the colour of the newest one that
// does. Composing a frame is then one pass over the frame, a choice per pixel,
// however many flakes have settled and however ragged their piles are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

  std::size_t HeapBytes() const { return covered_.capacity() + colours_.capacity() * sizeof(vcl::TColor); }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> covered_;  // 0 or 1
  std::vector<vcl::TColor> colours_;
  // While every settled pixel has the same colour (a one-colour flake, as ours is),
  // composing needs only the coverage, a quarter of the memory to read.
  std::optional<vcl::TColor> onlyColour_;
  bool manyColours_ = false;
};

}  // namespace scene

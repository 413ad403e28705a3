#include "scene/SettledLayer.h"

#include <algorithm>

#include "platform/Bounds.h"

// Wider vectors where the processor has them, picked when the program loads; one
// build still runs on every x86-64. The pick is made by a resolver that runs while
// the program is still being loaded, before a sanitizer's runtime is ready for the
// checks it would add to the resolver, so sanitizer builds go without the clones.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define SCENE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SCENE_VECTOR_CLONES
#endif

namespace scene {

namespace {

// Branch-free, so that the cost is the same for a clean floor and for a screenful of
// piles full of holes, and the compiler can do several pixels at a time.
SCENE_VECTOR_CLONES void ComposeOneColour(vcl::TColor* __restrict out, const std::uint8_t* __restrict covered,
                                          const vcl::TColor* __restrict logo, vcl::TColor colour, int count) {
  for (int i = 0; i < count; ++i) {
    const vcl::TColor mask = 0u - covered[i];
    out[i] = (colour & mask) | (logo[i] & ~mask);
  }
}

SCENE_VECTOR_CLONES void ComposeColours(vcl::TColor* __restrict out, const std::uint8_t* __restrict covered,
                                        const vcl::TColor* __restrict colours, const vcl::TColor* __restrict logo,
                                        int count) {
  for (int i = 0; i < count; ++i) {
    const vcl::TColor mask = 0u - covered[i];
    out[i] = (colours[i] & mask) | (logo[i] & ~mask);
  }
}

}  // namespace

void TSettledLayer::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  covered_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  colours_.assign(covered_.size(), 0);
  onlyColour_.reset();
  manyColours_ = false;
}

void TSettledLayer::Clear() {
  Reset(0, 0);
  covered_.shrink_to_fit();
  colours_.shrink_to_fit();
}

void TSettledLayer::Add(int x, int y, const vcl::TBitmap& flake) {
  const vcl::TBounds part = vcl::Intersection({x, y, flake.Width(), flake.Height()}, {0, 0, width_, height_});
  for (int row = part.Top; row < part.Bottom(); ++row) {
    for (int column = part.Left; column < part.Right(); ++column) {
      const vcl::TColor colour = flake.Pixel(column - x, row - y);
      if (!onlyColour_) onlyColour_ = colour;
      manyColours_ = manyColours_ || colour != *onlyColour_;
      covered_[Index(column, row)] = 1;
      colours_[Index(column, row)] = colour;
    }
  }
}

void TSettledLayer::ComposeOver(vcl::TBitmap& target, const vcl::TBitmap& logo, int logoLeft) const {
  const int width = std::min(target.Width(), width_);
  const int height = std::min(target.Height(), height_);
  const vcl::TColor colour = onlyColour_.value_or(0);
  for (int row = 0; row < height; ++row) {
    vcl::TColor* out = target.Row(row);
    const std::uint8_t* covered = covered_.data() + Index(0, row);
    const vcl::TColor* colours = colours_.data() + Index(0, row);
    int from = 0;
    int to = 0;
    if (row < logo.Height()) {
      from = std::clamp(logoLeft, 0, width);
      to = std::clamp(logoLeft + logo.Width(), from, width);
      const vcl::TColor* logoRow = logo.Row(row) + (from - logoLeft);
      if (manyColours_) {
        ComposeColours(out + from, covered + from, colours + from, logoRow, to - from);
      } else {
        ComposeOneColour(out + from, covered + from, logoRow, colour, to - from);
      }
    }
    // Where the logo does not reach, only the settled flakes are drawn.
    for (int column = 0; column < width; ++column) {
      if (column == from) column = to;
      if (column < width && covered[column]) out[column] = colours[column];
    }
  }
}

}  // namespace scene

// A rectangle of pixels: a control's place on its form, a clip, the part of a
// picture that a copy reaches. Left and Top are inside it, Right and Bottom the
// first column and row past it. Portable, like Bitmap.h.
#pragma once

#include <algorithm>

namespace vcl {

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  constexpr int Right() const { return Left + Width; }
  constexpr int Bottom() const { return Top + Height; }
  constexpr bool Empty() const { return Width <= 0 || Height <= 0; }
  constexpr bool Contains(int x, int y) const { return x >= Left && y >= Top && x < Right() && y < Bottom(); }
  // Whether every pixel of `inner` lies inside; an empty `inner` counts by its corner.
  constexpr bool Contains(const TBounds& inner) const {
    return inner.Left >= Left && inner.Top >= Top && inner.Right() <= Right() && inner.Bottom() <= Bottom();
  }
};

// The pixels both cover; an empty rectangle (Width or Height 0) when they do not meet.
constexpr TBounds Intersection(const TBounds& a, const TBounds& b) {
  const int left = std::max(a.Left, b.Left);
  const int top = std::max(a.Top, b.Top);
  const int right = std::min(a.Right(), b.Right());
  const int bottom = std::min(a.Bottom(), b.Bottom());
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace vcl

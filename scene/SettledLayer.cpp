#include "scene/SettledLayer.h"

#include <algorithm>
#include <cstring>

namespace scene {

namespace {

// Copies target columns [begin, end) of one row from the logo, as far as the logo reaches.
void CopyLogoSpan(vcl::TBitmap& target, const vcl::TBitmap& logo, int logoLeft, int row, int begin,
                  int end) {
  if (row >= logo.Height()) return;
  const int from = std::max(begin, logoLeft);
  const int to = std::min(end, logoLeft + logo.Width());
  if (from >= to) return;
  std::memcpy(target.Row(row) + from, logo.Row(row) + (from - logoLeft),
              static_cast<std::size_t>(to - from) * sizeof(vcl::TColor));
}

}  // namespace

void TSettledLayer::Reset(int width, int height) {
  image_ = vcl::TBitmap(width, height);
  coveredRows_.assign(static_cast<std::size_t>(image_.Height()), {});
}

void TSettledLayer::Clear() {
  image_ = vcl::TBitmap();
  coveredRows_.clear();
}

void TSettledLayer::Add(int x, int y, const vcl::TBitmap& flake) {
  image_.Draw(x, y, flake);
  const int begin = std::max(x, 0);
  const int end = std::min(x + flake.Width(), image_.Width());
  if (begin >= end) return;
  const int top = std::max(y, 0);
  const int bottom = std::min(y + flake.Height(), image_.Height());
  for (int row = top; row < bottom; ++row) Cover(coveredRows_[static_cast<std::size_t>(row)], begin, end);
}

void TSettledLayer::Cover(std::vector<Span>& row, std::int32_t begin, std::int32_t end) {
  // First span that ends at or after begin: it and the ones after it that start at or
  // before end touch the new span and merge into it.
  auto first = std::lower_bound(row.begin(), row.end(), begin,
                                [](const Span& s, std::int32_t value) { return s.end < value; });
  auto last = first;
  while (last != row.end() && last->begin <= end) {
    begin = std::min(begin, last->begin);
    end = std::max(end, last->end);
    ++last;
  }
  if (first == last) {
    row.insert(first, Span{begin, end});
    return;
  }
  *first = Span{begin, end};
  row.erase(first + 1, last);
}

void TSettledLayer::ComposeOver(vcl::TBitmap& target, const vcl::TBitmap& logo, int logoLeft) const {
  const int width = std::min(target.Width(), image_.Width());
  const int height = std::min(target.Height(), image_.Height());
  for (int row = 0; row < height; ++row) {
    int column = 0;
    for (const Span& span : coveredRows_[static_cast<std::size_t>(row)]) {
      CopyLogoSpan(target, logo, logoLeft, row, column, span.begin);
      std::memcpy(target.Row(row) + span.begin, image_.Row(row) + span.begin,
                  static_cast<std::size_t>(span.end - span.begin) * sizeof(vcl::TColor));
      column = span.end;
    }
    CopyLogoSpan(target, logo, logoLeft, row, column, width);
  }
}

}  // namespace scene

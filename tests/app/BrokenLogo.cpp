// The program's resources with the logo cut off inside its pixels, as a damaged
// build would carry it: reading the window definition fails before any window is
// shown, outside every handler the error box guards.
#include <cstdint>
#include <vector>

#include "platform/EmbeddedResources.h"

namespace vcl {
namespace {

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The headers of a 709 x 191, 24-bit picture, and one row of its pixels.
std::vector<std::uint8_t> CutOffLogo() {
  std::vector<std::uint8_t> bytes(54 + 2128, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutU32(bytes, 10, 54);
  PutU32(bytes, 14, 40);
  PutU32(bytes, 18, 709);
  PutU32(bytes, 22, 191);
  bytes[26] = 1;
  bytes[28] = 24;
  return bytes;
}

}  // namespace

std::span<const TEmbeddedResource> EmbeddedResources() {
  static const std::vector<std::uint8_t> logo = CutOffLogo();
  static const TEmbeddedResource table[] = {{"LOGGA", logo}};
  return table;
}

}  // namespace vcl

// The pictures and the icon, compiled into the program as the files they were
// drawn as, so the same loaders read them here and from Windows resources.
#pragma once

#include <cstdint>
#include <span>

namespace assets {

std::span<const std::uint8_t> LogoBmp();   // 709 x 191, 24-bit Windows bitmap
std::span<const std::uint8_t> FlakeBmp();  // 3 x 3, 24-bit Windows bitmap, all white
std::span<const std::uint8_t> IconIco();   // icon file: 16 x 16, 32 x 32 and 48 x 48

}  // namespace assets

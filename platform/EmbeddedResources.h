// A program's named data, compiled in as arrays: the resource section of backends
// whose executables have none (Linux, the browser, the recording backend). The
// table itself comes with the program (assets/ makes it from the resource script
// that the Windows build compiles), so every build carries the same resources.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vcl {

struct TEmbeddedResource {
  std::string_view name;
  std::span<const std::uint8_t> data;
};

// Defined by the program.
std::span<const TEmbeddedResource> EmbeddedResources();

// The named entry's bytes; empty when there is none.
inline std::span<const std::uint8_t> FindEmbeddedResource(std::string_view name) {
  for (const TEmbeddedResource& resource : EmbeddedResources()) {
    if (resource.name == name) return resource.data;
  }
  return {};
}

}  // namespace vcl

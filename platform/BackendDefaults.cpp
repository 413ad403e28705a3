// Two members of Backend.h that come out the same on every window system with no
// launcher's show request and no resource section of its own: GTK, the browser and
// the recording backend link this file (platform_backend_defaults); the Win32
// backend has its own of both.
#include "platform/Backend.h"
#include "platform/EmbeddedResources.h"

namespace vcl::backend {

void ShowMainForm(NativeApplication&, NativeWindow& window) { Show(window); }

std::span<const std::uint8_t> LoadResourceData(std::string_view name) { return FindEmbeddedResource(name); }

}  // namespace vcl::backend

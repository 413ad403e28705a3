// Where there is no resource section in the executable, the program's named data
// comes from the arrays compiled in from assets/.
#include "assets/Assets.h"
#include "platform/Forms.h"

namespace vcl {

std::span<const std::uint8_t> LoadResourceData(std::string_view name) {
  if (name == "MAINICON") return assets::IconIco();
  if (name == "LOGGA") return assets::LogoBmp();
  if (name == "FLINGA") return assets::FlakeBmp();
  return {};
}

}  // namespace vcl

// What the program and a window system both speak of: how a form's window looks
// and where it stands, as its definition says, and the one failure a window
// system raises. Forms.h gives these to the program, Backend.h to a backend.
#pragma once

#include <stdexcept>
#include <string_view>

#include "platform/Bitmap.h"

namespace vcl {

// Raised when the window system cannot be reached at all (no display).
class EStartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A system colour: 0xFF in the top byte, which no RGB colour has, and the Windows
// system-colour index below (COLOR_BTNFACE, 15). The class library resolves it
// each time a form paints: the window system's button face where it has one, else
// kDefaultButtonFace.
constexpr TColor clBtnFace = 0xFF00000F;
// The button face of a window system with no colours of its own (a web page):
// Windows' own default.
constexpr TColor kDefaultButtonFace = RGBColor(0xF0, 0xF0, 0xF0);

enum class TBorderStyle { bsSizeable, bsSingle };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;

// Every property a definition can set on a form.
struct TFormProperties {
  int Left = 0;
  int Top = 0;
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  std::string_view Caption;
  // What screen readers are told the client area shows, for a form whose client
  // area is one picture: the window system names it and calls it a picture.
  // Empty: the client area is left as the window system makes it.
  std::string_view ClientLabel;
  int ClientWidth = 0;
  int ClientHeight = 0;
  TColor Color = clBtnFace;
};

}  // namespace vcl

// The recording backend: a window system with no windows that writes down what it
// was asked to do, so the order of start-up, ticks, clicks and shutdown can be
// checked without a display. The message loop returns at once; timers never fall
// due by themselves (a test fires them, FireTimer); message boxes are answered OK
// at once, and stay open for the keyboard, as a window system's box does: it takes
// the keys until one it acts on closes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Keys.h"

namespace recording {

struct MessageBoxCall {
  std::string text;
  std::string caption;
  bool stopIcon;
  // Whether the box still has the keys: it closes on the first key it may act on
  // as the key goes down (its OK button's Enter or Space, Escape).
  bool open = true;
  // Whether it may act on a key, as the class library says.
  std::function<bool(vcl::Key key, bool repeat)> keyDown;
  std::function<bool(vcl::Key key)> keyUp;
};

struct Log {
  std::vector<std::string> events;
  std::vector<MessageBoxCall> messageBoxes;
  vcl::TBitmap lastDraw;
  int lastDrawX = 0;
  int lastDrawY = 0;
  // The window system's button face; none: it has no colours of its own.
  std::optional<vcl::TColor> buttonFace;
  // The keys down now, as the window system knows them (KeyDown, KeyUp).
  bool enterDown = false;
  bool spaceDown = false;
  // Asked before each event is written down; an event it returns goes in first.
  // Lets a test see changes that no call of ours marks, between two calls.
  std::function<std::optional<std::string>()> watch;
};

Log& TheLog();
// Writes an event down, after whatever the watch has to say.
void Record(std::string event);

// What the window system would tell the program, as a test asks.
// The named timer falls due; false when there is no such timer.
bool FireTimer(std::string_view name);
// A left press and release at a client point of the first window made; false
// when there is no window.
bool Click(int x, int y);
// A key goes down (`repeat`: a window system that marks its repeats says so) or up,
// and goes to the newest open box, else to the first window made, which has the
// focus. A box that opens takes the focus from the window, a box that closes
// gives it back, and whoever takes it is told of the keys already down, as
// repeats; so is the window when it gets the focus back after FocusLost.
void KeyDown(vcl::Key key, bool repeat = false);
void KeyUp(vcl::Key key);
// The first window made loses the focus to another program's and gets it back.
void FocusLost();
// What the first window made shows when the window system asks for a repaint, at
// the given client size; empty when there is no window.
vcl::TBitmap Repaint(int width, int height);

}  // namespace recording

// The recording backend: a window system with no windows that writes down what it
// was asked to do, so the order of start-up, ticks, clicks and shutdown can be
// checked without a display. The message loop returns at once; timers never fall
// due by themselves (a test fires them, FireTimer); message boxes are answered OK.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"

namespace recording {

struct MessageBoxCall {
  std::string text;
  std::string caption;
  bool stopIcon;
};

struct Log {
  std::vector<std::string> events;
  std::vector<MessageBoxCall> messageBoxes;
  vcl::TBitmap lastDraw;
  int lastDrawX = 0;
  int lastDrawY = 0;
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

}  // namespace recording

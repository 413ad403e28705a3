// A window system that only writes down what it was asked to do, so the order of
// start-up, ticks, clicks and shutdown can be checked without a display.
#pragma once

#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace recording {

struct MessageBoxCall {
  std::string text;
  std::string caption;
  unsigned flags;
};

struct Log {
  std::vector<std::string> events;
  std::vector<MessageBoxCall> messageBoxes;
  vcl::TBitmap lastDraw;
  int lastDrawX = 0;
  int lastDrawY = 0;
};

Log& TheLog();

}  // namespace recording

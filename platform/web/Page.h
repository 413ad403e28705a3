// What the web backend's files call on the page: the functions of its JavaScript
// library (the .js files beside this one, linked with --js-library), one group
// per file. `id` and `application` name an object of ours; they come back with
// the page's calls into the program (the Tessarine* functions the .cpp files export).
#pragma once

#include "platform/Backend.h"

namespace vcl::backend::web {

// A key as keys.js names it: its index in the list of keys it reports (-1: any other).
inline Key KeyOf(int index) {
  if (index == 0) return Key::Enter;
  if (index == 1) return Key::Space;
  return Key::Other;
}

}  // namespace vcl::backend::web

extern "C" {

// application.js
int TessarinePageAvailable();
void TessarineSetPageTitle(const char* title);
void TessarineEndPage(const void* application);
void TessarineEndWithPage(const void* application);

// window.js; `pixels`: width * height RGBA quadruples.
void TessarineCreateFrame(const void* id, const char* caption, const char* label, int width, int height);
void TessarineDestroyFrame(const void* id);
void TessarineSetCanvasSize(const void* id, int width, int height);
void TessarineShowFrame(const void* id, int show);
int TessarineFrameShown(const void* id);
void TessarinePutPixels(const void* id, const void* pixels, int x, int y, int width, int height);
int TessarineFrameHookWanted();
void TessarineCallFrameHook(const char* hash);

// dialog.js; `keys` is asked before the dialog acts on a key, and freed as it closes.
void TessarineOpenDialog(const void* keys, const char* text, const char* caption, int stopIcon);

// timer.js
void TessarineArmTimer(const void* id, unsigned interval);
void TessarineDisarmTimer(const void* id);

}  // extern "C"

// The web backend's application: the page the program was loaded into
// (application.js), its title, its end, and its message boxes (dialog.js).
//
// What a browser cannot give, and what happens instead:
// - No nested message loop. ShowMessageBox shows its dialog and returns at
//   once; the dialog stays open until OK, Enter or Escape closes it, and the
//   page's timers go on ticking behind it as they do behind a modal box anywhere.
// - No loop to run. RunLoop hands the page back to the browser and keeps the
//   runtime (and so every object main() made) alive; it never returns, so
//   nothing after it runs. The loop ends with the page instead: when the page
//   goes away (pagehide: the tab closed, another page opened, a reload) the
//   forms are told (their destroy handlers release the music) and destroyed,
//   as a desktop program's are when its window closes. A page the browser
//   kept to show again (its back-forward cache) is loaded afresh when it is.
//   Quit closes the open dialogs, stops the timers and hides the windows, and
//   the loop's end follows once the handler that asked has returned.
// - No window manager, no taskbar: SetTitle names the page (see Form.cpp).
#include <emscripten.h>

#include <string>
#include <utility>

#include "platform/Backend.h"
#include "platform/web/Page.h"

namespace vcl::backend {

struct NativeApplication {
  ApplicationEvents events;
  bool quitting = false;
  bool ended = false;
};

void Destroy(NativeApplication* application) { delete application; }

ApplicationPtr Connect(ApplicationEvents events) {
  if (!TessarinePageAvailable()) throw EStartupError("no web page to show windows in");
  return ApplicationPtr(new NativeApplication{std::move(events)}, &Destroy);
}

void SetTitle(NativeApplication&, std::string_view title) { TessarineSetPageTitle(std::string(title).c_str()); }

void RunLoop(NativeApplication& application) {
  if (application.quitting) {
    application.ended = true;
    application.events.LoopEnded();
    return;
  }
  TessarineEndWithPage(&application);
  emscripten_exit_with_live_runtime();
}

void Quit(NativeApplication& application) {
  application.quitting = true;
  TessarineEndPage(&application);
}

void ShowMessageBox(NativeApplication* application, std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageBoxEvents events) {
  if (application && application->quitting) return;
  TessarineOpenDialog(new MessageBoxEvents(std::move(events)), std::string(text).c_str(), std::string(caption).c_str(),
                      icon == MessageIcon::Stop);
}

}  // namespace vcl::backend

using vcl::backend::MessageBoxEvents;

extern "C" {

// The loop is over, once (application.js calls it).
EMSCRIPTEN_KEEPALIVE void TessarineLoopEnded(vcl::backend::NativeApplication* application) {
  if (std::exchange(application->ended, true)) return;
  application->events.LoopEnded();
}

// A key in the message box (keys.js, by its index in its list of keys): whether
// the box may act on it.
EMSCRIPTEN_KEEPALIVE int TessarineBoxKeyDown(const MessageBoxEvents* box, int key, int repeat) {
  return box->KeyDown(vcl::backend::web::KeyOf(key), repeat != 0);
}

EMSCRIPTEN_KEEPALIVE int TessarineBoxKeyUp(const MessageBoxEvents* box, int key) {
  return box->KeyUp(vcl::backend::web::KeyOf(key));
}

EMSCRIPTEN_KEEPALIVE void TessarineBoxClosed(const MessageBoxEvents* box) { delete box; }

}  // extern "C"

// A window system's backend, as the contract test compiles it: as it stands it
// uses only what Backend.h hands it, and compiles. With ACT_AS_PROGRAM each line
// of ActAsProgram reaches for the class library's objects, and with READ_FORMS
// it reads the program's header; both must fail to compile, for the reasons the
// test lists (tests/platform/CMakeLists.txt).
#include "platform/Backend.h"
#ifdef READ_FORMS
#include "platform/Forms.h"
#endif

void UseAsBackend(vcl::backend::ApplicationEvents& application, vcl::backend::WindowEvents& window,
                  vcl::backend::TimerEvent& timer, const vcl::TFormProperties& properties) {
  if (window.LeftButtonDown(properties.Left, properties.Top)) window.LeftButtonUp(0, 0);
  vcl::TBitmap background(properties.ClientWidth, properties.ClientHeight);
  window.PaintBackground(background);
  timer();
  application.SetExitCode(130);
  application.Terminate();
  application.LoopEnded();
}

#ifdef ACT_AS_PROGRAM
void ActAsProgram() {
  vcl::Application->Terminate();
  vcl::TForm* form = nullptr;
  vcl::TTimer* timer = nullptr;
}
#endif

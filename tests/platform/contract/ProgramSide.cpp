// A program on the class library, as the contract test compiles it: as it stands
// it uses only what a program may, and compiles. With ACT_AS_BACKEND each line of
// ActAsBackend reaches for what only a window system's backend is handed, and with
// READ_CONTRACT it reads the backend's header; both must fail to compile, for the
// reasons the test lists (tests/platform/CMakeLists.txt).
#include "platform/Forms.h"
#ifdef READ_CONTRACT
#include "platform/Backend.h"
#endif

void UseAsProgram(vcl::TApplication& application, vcl::TForm& form, vcl::TTimer& timer) {
  timer.SetInterval(100);
  timer.SetOnTimer([](vcl::TObject*) {});
  form.SetClientWidth(650);
  form.Show();
  form.Close();
  static_cast<void>(form.Handle());
  application.MessageBox("This do not do anything", "Error", vcl::MB_OK | vcl::MB_ICONSTOP);
  application.Terminate();
  static_cast<void>(application.ExitCode());
}

#ifdef ACT_AS_BACKEND
void ActAsBackend(vcl::TApplication& application, vcl::TForm& form, vcl::TTimer& timer, vcl::TBitmap& target) {
  timer.Fire();
  form.LeftButtonDown(10, 10);
  form.LeftButtonUp(10, 10);
  form.ClientResized(700, 200);
  form.PaintBackground(target);
  application.LoopEnded();
  vcl::backend::ShowMessageBox(nullptr, "text", "caption", {});
}
#endif

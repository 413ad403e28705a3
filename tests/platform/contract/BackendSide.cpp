// A window system's backend, as the contract test compiles it: it uses only what
// Backend.h hands it, and each static_assert states a thing the compiler keeps it
// from doing, as a requires-expression that must come out false. With READ_FORMS
// it reads the program's header, and must fail to compile for that header's
// reason (tests/platform/CMakeLists.txt).
#include "platform/Backend.h"
#ifdef READ_FORMS
#include "platform/Forms.h"
#endif

void UseAsBackend(vcl::backend::ApplicationEvents& application, vcl::backend::WindowEvents& window,
                  vcl::backend::TimerEvent& timer, const vcl::TFormProperties& properties) {
  if (window.LeftButtonDown(properties.Left, properties.Top)) window.LeftButtonUp(0, 0);
  vcl::TBitmap background(properties.ClientWidth, properties.ClientHeight);
  window.PaintBackground(background);
  window.KeyDown(vcl::Key::Enter, false);
  window.FocusLost();
  timer();
  application.SetExitCode(130);
  application.Terminate();
  application.LoopEnded();
}

// The class library's objects, named here but defined only where Forms.h is read:
// to a backend they stay incomplete, and it can do nothing with them.
namespace vcl {
class TCustomForm;
class TTimer;
class TCustomApplication;
}  // namespace vcl

namespace {

template <class T>
concept Complete = requires {
  sizeof(T);
};

// The probe works: it sees what is there.
static_assert(Complete<vcl::TBitmap>);

static_assert(!Complete<vcl::TCustomForm>);
static_assert(!Complete<vcl::TTimer>);
static_assert(!Complete<vcl::TCustomApplication>);

}  // namespace

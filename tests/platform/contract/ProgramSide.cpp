// A program on the class library, as the contract test compiles it: it uses what a
// program may, and each static_assert states a thing the compiler keeps it from
// doing, as a requires-expression that must come out false. With READ_CONTRACT it
// reads the backend's header, and must fail to compile for the header's reason
// (tests/platform/CMakeLists.txt).
#include "platform/Forms.h"
#ifdef READ_CONTRACT
#include "platform/Backend.h"
#endif

#include <memory>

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

namespace {

// What only the backend's events may do: fire a timer, press, release, resize,
// repaint, type on a form, end the loop.
template <class Timer>
concept FiresTimer = requires(Timer& timer) {
  timer.Fire();
};
template <class Form>
concept ActsAsWindow = requires(Form& form, vcl::TBitmap& target) {
  form.PaintBackground(target);
}
|| requires(Form& form) { form.LeftButtonDown(1, 1); }
|| requires(Form& form) { form.LeftButtonUp(1, 1); }
|| requires(Form& form) { form.CancelMouseCapture(); }
|| requires(Form& form) { form.ClientResized(700, 200); }
|| requires(Form& form) { form.KeyDown(vcl::Key::Enter, false); }
|| requires(Form& form) { form.KeyUp(vcl::Key::Space); }
|| requires(Form& form) { form.FocusLost(); };
template <class Application>
concept EndsLoop = requires(Application& application) {
  application.LoopEnded();
};
// The backend's own functions, by the handles a program can name but not use:
// found (by argument-dependent lookup) only where Backend.h declares them.
template <class Native>
concept DestroysNative = requires(Native* native) {
  Destroy(native);
};
template <class Native>
concept ShowsBox = requires(Native* application) {
  ShowMessageBox(application, "text", "caption", {}, {});
};

// The probes work: they see what is there.
template <class Form>
concept Shows = requires(Form& form) {
  form.Show();
};
static_assert(Shows<vcl::TForm>);

static_assert(!FiresTimer<vcl::TTimer>);
static_assert(!ActsAsWindow<vcl::TForm>);
static_assert(!ActsAsWindow<vcl::TCustomForm>);
static_assert(!EndsLoop<vcl::TApplication>);
static_assert(!EndsLoop<vcl::TCustomApplication>);
static_assert(!DestroysNative<vcl::backend::NativeApplication>);
static_assert(!DestroysNative<vcl::backend::NativeWindow>);
static_assert(!DestroysNative<vcl::backend::NativeTimer>);
static_assert(!ShowsBox<vcl::backend::NativeApplication>);

}  // namespace

// A form of the program's, whose reading a specialisation below takes over.
class TProbeForm : public vcl::TForm {
 public:
  TProbeForm() = default;
};

// A program may specialise the class library's templates, and a specialisation of
// a member template is a member, with a member's access. The form's and the
// application's templates reach the reading of a definition and the adding of a
// form, and no further: the backend's events are not theirs to call.
template <>
void vcl::TForm::ReadDefinition<TProbeForm>(TProbeForm& self, const vcl::TFormDefinition<TProbeForm>&) {
  constexpr bool reads = []<class Form>() {
    return requires(Form & form) { form.EndReading(); };
  }.template operator()<TProbeForm>();
  constexpr bool actsAsWindow = []<class Form>() {
    return requires(Form & form) { form.LeftButtonDown(1, 1); }
    || requires(Form & form) { form.ClientResized(1, 1); }
    || requires(Form & form, vcl::TBitmap & target) { form.PaintBackground(target); }
    || requires(Form & form) { form.KeyDown(vcl::Key::Enter, false); };
  }.template operator()<TProbeForm>();
  static_assert(reads);
  static_assert(!actsAsWindow);
  self.Show();
}

template <>
void vcl::TApplication::CreateForm<TProbeForm>(TProbeForm*& reference) {
  constexpr bool addsForms = []<class Application>() {
    return requires(Application & application) { application.AddForm(std::unique_ptr<vcl::TCustomForm>()); };
  }.template operator()<vcl::TApplication>();
  constexpr bool endsLoop = []<class Application>() {
    return requires(Application & application) { application.LoopEnded(); };
  }.template operator()<vcl::TApplication>();
  constexpr bool actsAsWindow = []<class Form>() {
    return requires(Form & form) { form.LeftButtonDown(1, 1); }
    || requires(Form & form) { form.FocusLost(); };
  }.template operator()<TProbeForm>();
  static_assert(addsForms);
  static_assert(!endsLoop);
  static_assert(!actsAsWindow);
  reference = nullptr;
}

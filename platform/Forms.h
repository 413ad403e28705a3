// The small class library the program is written against: an application object,
// forms read from a window definition, picture holders, paint boxes, timers and
// message boxes. All of it is portable (Forms.cpp): it owns components, reads
// definitions and routes every handler through the error box. What it needs of a
// window system it asks of the one backend linked in, through Backend.h, and
// hands that backend the events it answers with; what those events reach here is
// private to classes with no templates, so the program can neither call the
// backend nor act as one (Backend.h says exactly what the compiler holds).
#pragma once

#ifdef TESSARINE_BACKEND
#error "a backend sees the class library only through platform/Backend.h"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Bounds.h"
#include "platform/FormProperties.h"
#include "platform/Keys.h"
#include "platform/NativeHandles.h"

namespace vcl {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TAlign { alNone, alClient };

// Message box flags, the subset the program uses.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr int IDOK = 1;

class TCustomForm;
class TApplication;
class HeldKeys;

class TComponent : public TObject {
 public:
  std::string Name;
};

class TControl : public TComponent {
 public:
  explicit TControl(TCustomForm& parent) : parent_(parent) {}
  TCustomForm& Parent() const { return parent_; }
  TBounds Bounds() const { return bounds_; }
  void SetBounds(TBounds bounds);
  int Width() const { return bounds_.Width; }
  int Height() const { return bounds_.Height; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

 protected:
  TBounds bounds_;
  bool visible_ = true;

 private:
  TCustomForm& parent_;
};

// Holds a picture; with AutoSize its size follows the picture. A visible image is
// painted by its form whenever the form paints its background.
class TImage : public TControl {
 public:
  using TControl::TControl;
  const TBitmap& Picture() const { return picture_; }
  void SetPicture(TBitmap picture);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);

 private:
  void AdjustSize();
  TBitmap picture_;
  bool autoSize_ = false;
};

// A drawing surface with no paint handler of its own: whatever is drawn on it stays
// until the window system asks for a repaint, which shows the form's background.
// A left press and release inside it make one click.
class TPaintBox : public TControl {
 public:
  using TControl::TControl;
  TAlign Align = TAlign::alNone;
  TNotifyEvent OnClick;

  // Copies the bitmap onto the screen at (x, y) of the paint box, now, clipped to
  // the paint box and to what is visible of the window.
  void Draw(int x, int y, const TBitmap& bitmap);
  void Click();
};

// Fires OnTimer from the message loop every Interval ms at the earliest, from the
// moment it has both (a timer is always enabled: the program never stops one); a
// tick that falls due while the loop is busy runs once when it is free, missed
// ticks are not made up, and there is never more than one pending.
class TTimer : public TComponent {
 public:
  TTimer();
  ~TTimer() override;
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned interval);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);

 private:
  void UpdateTimer();
  // The timer fell due (the backend's event).
  void Fire();
  unsigned interval_ = 1000;
  TNotifyEvent onTimer_;
  backend::TimerPtr timer_{nullptr, nullptr};
};

template <class Form>
using TFormHandler = void (Form::*)(TObject* Sender);

template <class Form>
struct TImageDefinition {
  TImage* Form::*Field;
  const char* Name;
  TBounds Bounds;
  bool AutoSize;
  bool Visible;
  const char* PictureResource;
};

template <class Form>
struct TPaintBoxDefinition {
  TPaintBox* Form::*Field;
  const char* Name;
  TBounds Bounds;
  TAlign Align;
  TFormHandler<Form> OnClick;
};

template <class Form>
struct TTimerDefinition {
  TTimer* Form::*Field;
  const char* Name;
  unsigned Interval;
  TFormHandler<Form> OnTimer;
};

template <class Form>
using TComponentDefinition = std::variant<TImageDefinition<Form>, TPaintBoxDefinition<Form>, TTimerDefinition<Form>>;

// A window definition: the form's own properties, its handlers, then its components
// in the order they are created.
template <class Form>
struct TFormDefinition {
  TFormProperties Properties;
  TFormHandler<Form> OnCreate;
  TFormHandler<Form> OnDestroy;
  std::vector<TComponentDefinition<Form>> Components;
};

// A form, all but the reading of its definition (TForm): everything the backend's
// events reach is private here, and its friends are the class library's own
// classes, none of them a template. A program makes forms of TForm.
class TCustomForm : public TComponent {
 public:
  ~TCustomForm() override;

  const TFormProperties& Properties() const { return properties_; }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  std::string_view Caption() const { return properties_.Caption; }

  // The native window (HWND on Windows, the GtkWindow on Linux); null before creation.
  void* Handle() const;
  bool Showing() const;

  void Show();
  void Hide();
  // Closing the main form terminates the application; so do the close box, the
  // system menu, the close keystroke and a window gone from under us.
  void Close();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
  // The topmost visible control under a client point (the newest created is on top).
  TControl* ControlAt(int x, int y) const;

 protected:
  TCustomForm();
  // The steps of reading a definition, in this order: the form's own properties
  // and handlers, each component (owned by the form from then on), then the end,
  // which creates the (hidden) window at the designed client size.
  void ReadProperties(const TFormProperties& properties, TNotifyEvent onCreate, TNotifyEvent onDestroy);
  void InsertControl(std::unique_ptr<TControl> control);
  void InsertComponent(std::unique_ptr<TComponent> component);
  void EndReading();
  // A picture the program carries, by name (an empty one where it has none).
  static TBitmap ResourcePicture(std::string_view name);

 private:
  friend class TCustomApplication;
  friend class TPaintBox;
  // The window, made at the end of the reading; its events lead to the members below.
  void CreateHandle();
  void RealignControls();
  void UpdateClientSize();
  void DoCreate();
  void DoDestroy();

  // What a repaint shows: the form's colour and the visible images.
  void PaintBackground(TBitmap& target) const;
  // A left press at a client point; true when a paint box took it.
  bool LeftButtonDown(int x, int y);
  // The release: a click for the paint box that took the press if it is still over it.
  void LeftButtonUp(int x, int y);
  void CancelMouseCapture();
  void ClientResized(int width, int height);
  // The keyboard, while the window has the focus: Enter as it goes down, Space as
  // it comes up, each a left click at the client area's centre.
  void KeyDown(Key key, bool repeat);
  void KeyUp(Key key);
  void FocusLost();
  void ClickAtCentre();

  TFormProperties properties_;
  std::string caption_;
  std::string clientLabel_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  std::vector<std::unique_ptr<TControl>> controls_;
  std::vector<std::unique_ptr<TComponent>> nonVisual_;
  TPaintBox* pressed_ = nullptr;  // the paint box that took the left press, while captured
  std::unique_ptr<HeldKeys> keys_;
  backend::WindowPtr window_{nullptr, nullptr};
};

// A form read from a window definition: a program's form derives from it and
// reads its definition in its constructor. Its templates reach only what
// TCustomForm lets a form do, so a program that specialises one of them gets no
// further than the reading.
class TForm : public TCustomForm {
 protected:
  TForm() = default;
  // Reads a definition: the form's properties, then each component in order, then
  // creates the (hidden) window at the designed client size.
  template <class Form>
  void ReadDefinition(Form& self, const TFormDefinition<Form>& definition);

 private:
  template <class Form, class Handler>
  static TNotifyEvent Bind(Form& self, Handler handler);
  template <class Form>
  void ReadComponent(Form& self, const TImageDefinition<Form>& d);
  template <class Form>
  void ReadComponent(Form& self, const TPaintBoxDefinition<Form>& d);
  template <class Form>
  void ReadComponent(Form& self, const TTimerDefinition<Form>& d);
};

// The application, all but the making of forms (TApplication): the backend's
// events reach only its private members, and it has no templates.
class TCustomApplication : public TObject {
 public:
  ~TCustomApplication() override;

  // Connects to the window system; throws EStartupError when it cannot.
  void Initialize();
  std::string Title() const { return title_; }
  void SetTitle(std::string title);

  // Shows the main form and runs the message loop until Terminate; then hides and
  // destroys the forms (OnDestroy first, while everything still exists). Where the
  // window system's loop never returns (a web page), neither does Run, and the
  // forms go when the loop's end comes.
  void Run();
  // Asks the message loop to end, like a posted quit message.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // What the process ends with once Run has returned: 0 unless the window system
  // says otherwise (a signal, say).
  int ExitCode() const { return exitCode_; }

  TCustomForm* MainForm() const { return mainForm_; }
  const std::vector<std::unique_ptr<TCustomForm>>& Forms() const { return forms_; }

  // A modal message box owned by the application, not by any form, with an OK
  // button; MB_ICONSTOP adds the stop icon. Returns IDOK.
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags);

  // Runs a handler; an exception it raises is shown in the error box and the
  // program carries on.
  void Guard(const std::function<void()>& handler);
  void ShowException(std::string_view message);

 protected:
  TCustomApplication() = default;
  // Takes a new form (the first is the main form) and runs its OnCreate.
  void AddForm(std::unique_ptr<TCustomForm> form);
  // The forms go and the window system is let go; the destructor's work, for a
  // derived class that must do it while it still exists.
  void Release();

 private:
  // The message loop is over: the forms go (the backend's event).
  void LoopEnded();
  void DestroyForms();

  std::string title_;
  bool terminated_ = false;
  int exitCode_ = 0;
  TCustomForm* mainForm_ = nullptr;
  std::vector<std::unique_ptr<TCustomForm>> forms_;
  backend::ApplicationPtr native_{nullptr, nullptr};
};

// The program's application object, `Application` while it lives.
class TApplication : public TCustomApplication {
 public:
  TApplication();
  ~TApplication() override;

  // Creates a form of class Form (which reads its definition in its constructor),
  // stores it in reference, runs its OnCreate; the first form made is the main form.
  template <class Form>
  void CreateForm(Form*& reference);
};

extern TApplication* Application;

// The text of the error box: the message, with a full stop added when its last
// character sorts after '.'.
std::string ErrorBoxText(std::string_view message);

// ---- template members ----

template <class Form, class Handler>
TNotifyEvent TForm::Bind(Form& self, Handler handler) {
  if (!handler) return {};
  Form* form = &self;
  return [form, handler](TObject* sender) { (form->*handler)(sender); };
}

template <class Form>
void TForm::ReadComponent(Form& self, const TImageDefinition<Form>& d) {
  auto image = std::make_unique<TImage>(self);
  image->Name = d.Name;
  image->SetBounds(d.Bounds);
  image->SetAutoSize(d.AutoSize);
  image->SetVisible(d.Visible);
  image->SetPicture(ResourcePicture(d.PictureResource));
  self.*(d.Field) = image.get();
  InsertControl(std::move(image));
}

template <class Form>
void TForm::ReadComponent(Form& self, const TPaintBoxDefinition<Form>& d) {
  auto box = std::make_unique<TPaintBox>(self);
  box->Name = d.Name;
  box->SetBounds(d.Bounds);
  box->Align = d.Align;
  box->OnClick = Bind(self, d.OnClick);
  self.*(d.Field) = box.get();
  InsertControl(std::move(box));
}

template <class Form>
void TForm::ReadComponent(Form& self, const TTimerDefinition<Form>& d) {
  auto timer = std::make_unique<TTimer>();
  timer->Name = d.Name;
  timer->SetInterval(d.Interval);
  timer->SetOnTimer(Bind(self, d.OnTimer));  // arms the timer
  self.*(d.Field) = timer.get();
  InsertComponent(std::move(timer));
}

template <class Form>
void TForm::ReadDefinition(Form& self, const TFormDefinition<Form>& definition) {
  ReadProperties(definition.Properties, Bind(self, definition.OnCreate), Bind(self, definition.OnDestroy));
  for (const auto& component : definition.Components) {
    std::visit([&](const auto& d) { ReadComponent(self, d); }, component);
  }
  EndReading();
}

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  auto form = std::make_unique<Form>();
  reference = form.get();
  AddForm(std::move(form));
}

}  // namespace vcl

#include "platform/Forms.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "platform/Backend.h"

namespace vcl {

TApplication* Application = nullptr;

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

// ---- the keyboard ----

// Whether a key may act where the keyboard's focus is (a form's window, a message
// box): only as it goes down or comes up after a down that came here, and never as
// it repeats. A key already down when the focus came (the Enter that opened a box,
// held on) is reported to us as a repeat, so it acts neither going down nor coming
// up here; the keys down here are forgotten when the focus goes. Enter and Space
// are followed one by one; any other key is judged by its repeat alone.
class HeldKeys {
 public:
  // A key went down: whether it may act.
  bool Down(Key key, bool repeat) {
    if (key == Key::Other) return !repeat;
    State& state = StateOf(key);
    if (state != State::Up) return false;  // down already: a repeat, whether or not the window system says so
    state = repeat ? State::DownElsewhere : State::DownHere;
    return state == State::DownHere;
  }

  // A key came up: whether it may act.
  bool Up(Key key) {
    if (key == Key::Other) return true;
    return std::exchange(StateOf(key), State::Up) == State::DownHere;
  }

  void Forget() { enter_ = space_ = State::Up; }

 private:
  enum class State { Up, DownHere, DownElsewhere };
  State& StateOf(Key key) { return key == Key::Enter ? enter_ : space_; }
  State enter_ = State::Up;
  State space_ = State::Up;
};

// ---- controls ----

void TControl::SetBounds(TBounds bounds) { bounds_ = bounds; }
void TControl::SetVisible(bool visible) { visible_ = visible; }

void TImage::SetPicture(TBitmap picture) {
  picture_ = std::move(picture);
  AdjustSize();
}

void TImage::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustSize();
}

void TImage::AdjustSize() {
  if (!autoSize_ || picture_.Width() == 0) return;
  bounds_.Width = picture_.Width();
  bounds_.Height = picture_.Height();
}

void TPaintBox::Draw(int x, int y, const TBitmap& bitmap) {
  backend::NativeWindow* window = Parent().window_.get();
  if (!window || bitmap.Width() == 0 || bitmap.Height() == 0) return;
  backend::Draw(*window, bounds_, bounds_.Left + x, bounds_.Top + y, bitmap);
}

void TPaintBox::Click() {
  if (OnClick) Application->Guard([this] { OnClick(this); });
}

// ---- timer ----

TTimer::TTimer() = default;
TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned interval) {
  interval_ = interval;
  UpdateTimer();
}
void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}
void TTimer::UpdateTimer() {
  timer_.reset();
  if (interval_ != 0 && onTimer_) timer_ = backend::StartTimer(Name, interval_, [this] { Fire(); });
}

void TTimer::Fire() {
  if (onTimer_) Application->Guard([this] { onTimer_(this); });
}

// ---- form ----

TCustomForm::TCustomForm() : keys_(std::make_unique<HeldKeys>()) {}

// The window goes first, then the controls, and the non-visual components last,
// so a timer stops only after everything it could draw on is gone.
TCustomForm::~TCustomForm() {
  window_.reset();
  controls_.clear();
  nonVisual_.clear();
}

TBitmap TCustomForm::ResourcePicture(std::string_view name) {
  return TBitmap::FromBmp(backend::LoadResourceData(name));
}

void TCustomForm::CreateHandle() {
  window_ = backend::CreateFormWindow(
      properties_, {
                       .Close = [this] { Close(); },
                       .LeftButtonDown = [this](int x, int y) { return LeftButtonDown(x, y); },
                       .LeftButtonUp = [this](int x, int y) { LeftButtonUp(x, y); },
                       .CancelMouseCapture = [this] { CancelMouseCapture(); },
                       .ClientResized = [this](int width, int height) { ClientResized(width, height); },
                       .PaintBackground = [this](TBitmap& target) { PaintBackground(target); },
                       .KeyDown = [this](Key key, bool repeat) { KeyDown(key, repeat); },
                       .KeyUp = [this](Key key) { KeyUp(key); },
                       .FocusLost = [this] { FocusLost(); },
                   });
}

void TCustomForm::ReadProperties(const TFormProperties& properties, TNotifyEvent onCreate, TNotifyEvent onDestroy) {
  properties_ = properties;
  caption_ = std::string(properties.Caption);
  properties_.Caption = caption_;
  clientLabel_ = std::string(properties.ClientLabel);
  properties_.ClientLabel = clientLabel_;
  OnCreate = std::move(onCreate);
  OnDestroy = std::move(onDestroy);
}

void TCustomForm::InsertControl(std::unique_ptr<TControl> control) { controls_.push_back(std::move(control)); }

void TCustomForm::InsertComponent(std::unique_ptr<TComponent> component) { nonVisual_.push_back(std::move(component)); }

void TCustomForm::EndReading() {
  clientWidth_ = properties_.ClientWidth;
  clientHeight_ = properties_.ClientHeight;
  RealignControls();
  CreateHandle();
}

void TCustomForm::SetClientWidth(int width) {
  clientWidth_ = width;
  RealignControls();
  UpdateClientSize();
}

void TCustomForm::SetClientHeight(int height) {
  clientHeight_ = height;
  RealignControls();
  UpdateClientSize();
}

void TCustomForm::ClientResized(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  RealignControls();
}

void TCustomForm::UpdateClientSize() {
  if (window_) backend::SetClientSize(*window_, clientWidth_, clientHeight_);
}

void TCustomForm::RealignControls() {
  for (auto& control : controls_) {
    auto* box = dynamic_cast<TPaintBox*>(control.get());
    if (box && box->Align == TAlign::alClient) box->SetBounds({0, 0, clientWidth_, clientHeight_});
  }
}

TControl* TCustomForm::ControlAt(int x, int y) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible() && (*it)->Bounds().Contains(x, y)) return it->get();
  }
  return nullptr;
}

bool TCustomForm::LeftButtonDown(int x, int y) {
  pressed_ = dynamic_cast<TPaintBox*>(ControlAt(x, y));
  return pressed_ != nullptr;
}

void TCustomForm::LeftButtonUp(int x, int y) {
  TPaintBox* box = std::exchange(pressed_, nullptr);
  if (!box) return;
  if (box->Bounds().Contains(x, y)) box->Click();
}

void TCustomForm::CancelMouseCapture() { pressed_ = nullptr; }

// Enter acts as it goes down, once however long it is held; Space as it comes up,
// as on a button: a Space acted on as it went down would open the box, whose OK
// button would then take the key's release and close it.
void TCustomForm::KeyDown(Key key, bool repeat) {
  if (keys_->Down(key, repeat) && key == Key::Enter) ClickAtCentre();
}

void TCustomForm::KeyUp(Key key) {
  if (keys_->Up(key) && key == Key::Space) ClickAtCentre();
}

void TCustomForm::FocusLost() { keys_->Forget(); }

// A press and release at the centre of the client area: where a click there goes.
void TCustomForm::ClickAtCentre() {
  const int x = clientWidth_ / 2;
  const int y = clientHeight_ / 2;
  if (LeftButtonDown(x, y)) LeftButtonUp(x, y);
}

void* TCustomForm::Handle() const { return window_ ? backend::NativeHandle(*window_) : nullptr; }
bool TCustomForm::Showing() const { return window_ && backend::Showing(*window_); }

void TCustomForm::Show() {
  if (window_) backend::Show(*window_);
}

void TCustomForm::Hide() {
  if (window_) backend::Hide(*window_);
}

void TCustomForm::Close() {
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
  }
}

void TCustomForm::PaintBackground(TBitmap& target) const {
  TColor colour = properties_.Color;
  if (colour == clBtnFace)
    colour = (window_ ? backend::ButtonFace(*window_) : std::nullopt).value_or(kDefaultButtonFace);
  target.Fill(colour);
  for (const auto& control : controls_) {
    const auto* image = dynamic_cast<const TImage*>(control.get());
    if (image && image->Visible()) target.Draw(image->Bounds().Left, image->Bounds().Top, image->Picture());
  }
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) Application->Guard([this] { OnDestroy(this); });
}

// ---- application ----

TCustomApplication::~TCustomApplication() { Release(); }

void TCustomApplication::Release() {
  DestroyForms();
  native_.reset();
}

TApplication::TApplication() { Application = this; }

// The forms go while Application still names this one: their destroy handlers
// may use it.
TApplication::~TApplication() {
  Release();
  if (Application == this) Application = nullptr;
}

void TCustomApplication::Initialize() {
  if (!native_) {
    native_ = backend::Connect({
        .LoopEnded = [this] { LoopEnded(); },
        .Terminate = [this] { Terminate(); },
        .SetExitCode = [this](int exitCode) { exitCode_ = exitCode; },
    });
  }
  if (!title_.empty()) backend::SetTitle(*native_, title_);
}

void TCustomApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  if (native_) backend::SetTitle(*native_, title_);
}

void TCustomApplication::AddForm(std::unique_ptr<TCustomForm> form) {
  TCustomForm* added = form.get();
  if (!mainForm_) mainForm_ = added;
  forms_.push_back(std::move(form));
  Guard([added] { added->DoCreate(); });
}

// The loop's end comes from the backend (LoopEnded), whether or not its RunLoop
// returns.
void TCustomApplication::Run() {
  if (mainForm_ && mainForm_->window_ && native_) {
    backend::ShowMainForm(*native_, *mainForm_->window_);
    backend::RunLoop(*native_);
  } else {
    LoopEnded();
  }
}

void TCustomApplication::LoopEnded() {
  terminated_ = true;
  DestroyForms();
}

void TCustomApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (native_) backend::Quit(*native_);
}

int TCustomApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  const auto icon = (flags & MB_ICONSTOP) != 0 ? backend::MessageIcon::Stop : backend::MessageIcon::None;
  // The box's keys follow the rule of the window's, with a state of their own
  // that lives as long as the box does (past this call, where it returns at once).
  auto keys = std::make_shared<HeldKeys>();
  backend::ShowMessageBox(native_.get(), text, caption, icon,
                          {
                              .KeyDown = [keys](Key key, bool repeat) { return keys->Down(key, repeat); },
                              .KeyUp = [keys](Key key) { return keys->Up(key); },
                          });
  return IDOK;
}

// Every form is hidden and told it is going before any of them is destroyed,
// newest first, as they were made.
void TCustomApplication::DestroyForms() {
  for (auto& form : forms_) form->Hide();
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    (*it)->DoDestroy();
    it->reset();
  }
  forms_.clear();
  mainForm_ = nullptr;
}

void TCustomApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown exception");
  }
}

void TCustomApplication::ShowException(std::string_view message) {
  MessageBox(ErrorBoxText(message), title_, MB_OK | MB_ICONSTOP);
}

}  // namespace vcl

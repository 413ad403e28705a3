#include "platform/Forms.h"

#include <exception>

namespace vcl {

TApplication* Application = nullptr;

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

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

void TPaintBox::Click() {
  if (OnClick) Application->Guard([this] { OnClick(this); });
}

// ---- timer ----

TTimer::TTimer() = default;
TTimer::~TTimer() { StopTimer(); }

void TTimer::SetInterval(unsigned interval) {
  interval_ = interval;
  UpdateTimer();
}
void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateTimer();
}
void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}
void TTimer::Fire() {
  if (onTimer_) Application->Guard([this] { onTimer_(this); });
}

// ---- form ----

TForm::TForm() = default;

// The window goes first, then the controls, and the non-visual components last,
// so a timer stops only after everything it could draw on is gone.
TForm::~TForm() {
  DestroyHandle();
  controls_.clear();
  nonVisual_.clear();
}

void TForm::ApplyProperties(const TFormProperties& properties) {
  properties_ = properties;
  caption_ = std::string(properties.Caption);
  properties_.Caption = caption_;
}

void TForm::SetClientWidth(int width) {
  clientWidth_ = width;
  RealignControls();
  UpdateClientSize();
}

void TForm::SetClientHeight(int height) {
  clientHeight_ = height;
  RealignControls();
  UpdateClientSize();
}

void TForm::RealignControls() {
  for (auto& control : controls_) {
    auto* box = dynamic_cast<TPaintBox*>(control.get());
    if (box && box->Align == TAlign::alClient) box->SetBounds({0, 0, clientWidth_, clientHeight_});
  }
}

TControl* TForm::ControlAt(int x, int y) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    const TBounds b = (*it)->Bounds();
    if ((*it)->Visible() && x >= b.Left && y >= b.Top && x < b.Left + b.Width && y < b.Top + b.Height) {
      return it->get();
    }
  }
  return nullptr;
}

void TForm::Close() {
  if (Application->MainForm() == this) Application->Terminate();
  else Hide();
}

void TForm::PaintBackground(TBitmap& target, TColor background) const {
  target.Fill(background);
  for (const auto& control : controls_) {
    const auto* image = dynamic_cast<const TImage*>(control.get());
    if (image && image->Visible()) target.Draw(image->Bounds().Left, image->Bounds().Top, image->Picture());
  }
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::DoDestroy() {
  if (OnDestroy) Application->Guard([this] { OnDestroy(this); });
}

// ---- application ----

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  DestroyForms();
  ReleaseNative();
  if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  UpdateTitle();
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  if (!mainForm_) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (mainForm_) {
    ShowMainForm();
    RunMessageLoop();
  }
  DestroyForms();
}

// Every form is hidden and told it is going before any of them is destroyed,
// newest first, as they were made.
void TApplication::DestroyForms() {
  for (auto& form : forms_) form->Hide();
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    (*it)->DoDestroy();
    it->reset();
  }
  forms_.clear();
  mainForm_ = nullptr;
}

void TApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown exception");
  }
}

void TApplication::ShowException(std::string_view message) {
  MessageBox(ErrorBoxText(message), title_, MB_OK | MB_ICONSTOP);
}

}  // namespace vcl

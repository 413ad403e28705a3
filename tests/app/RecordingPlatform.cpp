#include "tests/app/RecordingPlatform.h"

#include "platform/Forms.h"

namespace recording {
Log& TheLog() {
  static Log log;
  return log;
}
}  // namespace recording

namespace vcl {

using recording::TheLog;

struct TApplication::Native {};
struct TForm::Native {
  bool visible = false;
};
struct TTimer::Native {};

void TApplication::Initialize() { native_ = new Native; }
void TApplication::ReleaseNative() {
  delete native_;
  native_ = nullptr;
}
void TApplication::UpdateTitle() { TheLog().events.push_back("title " + title_); }
void TApplication::ShowMainForm() { mainForm_->Show(); }
void TApplication::RunMessageLoop() { TheLog().events.push_back("loop"); }
void TApplication::Terminate() {
  terminated_ = true;
  TheLog().events.push_back("terminate");
}
int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  TheLog().messageBoxes.push_back({std::string(text), std::string(caption), flags});
  return IDOK;
}

void TForm::CreateHandle() {
  native_ = new Native;
  TheLog().events.push_back("create window " + std::to_string(clientWidth_) + "x" + std::to_string(clientHeight_));
}
void TForm::DestroyHandle() {
  if (!native_) return;
  TheLog().events.push_back("destroy window");
  delete native_;
  native_ = nullptr;
}
void TForm::UpdateClientSize() {
  if (native_) TheLog().events.push_back("client " + std::to_string(clientWidth_) + "x" + std::to_string(clientHeight_));
}
void* TForm::Handle() const { return native_; }
bool TForm::Showing() const { return native_ && native_->visible; }
void TForm::Show() {
  native_->visible = true;
  TheLog().events.push_back("show");
}
void TForm::Hide() {
  if (native_ && native_->visible) TheLog().events.push_back("hide");
  if (native_) native_->visible = false;
}

void TPaintBox::Draw(int x, int y, const TBitmap& bitmap) {
  TheLog().lastDraw = bitmap;
  TheLog().lastDrawX = x;
  TheLog().lastDrawY = y;
  TheLog().events.push_back("draw");
}

void TTimer::UpdateTimer() {
  StopTimer();
  if (!enabled_ || !onTimer_) return;
  native_ = new Native;
  TheLog().events.push_back(Name.empty() ? "arm timer" : "arm timer " + Name);
}
void TTimer::StopTimer() {
  if (!native_) return;
  TheLog().events.push_back("stop timer");
  delete native_;
  native_ = nullptr;
}

}  // namespace vcl

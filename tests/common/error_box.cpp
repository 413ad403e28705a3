// Built for every backend: the Windows tests run it under Wine, the Linux ones under
// Xvfb, the web ones in a browser.
// A one-form program on the class library whose timer handler fails twice, ten
// seconds apart (time enough to answer the first box on a busy machine, since
// ticks go on behind it): each error box shows the message (with a full stop added only
// after a character that sorts after '.'), the application title as its caption
// and a stop icon; the second box proves the timer and the program went on. Each
// tick prints its number, so a test can count the ticks behind an open box.
#include <cstdio>
#include <stdexcept>

#include "platform/Forms.h"

class TErrorForm : public vcl::TForm {
 public:
  vcl::TTimer* Timer1 = nullptr;

  TErrorForm() { ReadDefinition(*this, Definition()); }

  void Timer1Timer(vcl::TObject*) {
    ++ticks_;
    std::printf("tick %d\n", ticks_);
    std::fflush(stdout);
    if (ticks_ == 3) throw std::runtime_error("Tick failed");
    if (ticks_ == 103) throw std::runtime_error("Tick failed again!");
  }

 private:
  static const vcl::TFormDefinition<TErrorForm>& Definition() {
    static const vcl::TFormDefinition<TErrorForm> definition{
        {.Left = 100,
         .Top = 100,
         .BorderStyle = vcl::TBorderStyle::bsSingle,
         .BorderIcons = vcl::biSystemMenu,
         .Caption = "Error box form",
         .ClientLabel = {},  // no picture: nothing is drawn on it
         .ClientWidth = 200,
         .ClientHeight = 100,
         .Color = vcl::clBtnFace},
        nullptr,
        nullptr,
        {vcl::TTimerDefinition<TErrorForm>{&TErrorForm::Timer1, "Timer1", 100, &TErrorForm::Timer1Timer}}};
    return definition;
  }
  int ticks_ = 0;
};

int main() {
  vcl::TApplication application;
  application.Initialize();
  application.SetTitle("Error box check");
  TErrorForm* form = nullptr;
  application.CreateForm(form);
  application.Run();
  return 0;
}

// Entry point: the application object, its title, the main window, the loop.
// A failure the error box cannot show (no display, a picture in the program that
// does not decode) ends the program with one line and exit status 1.
#include <cstdio>
#include <exception>

#include "app/Unit1.h"

int main() {
  try {
    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::Application->SetTitle(kTitle);
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    return vcl::Application->ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessarine: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tessarine: unknown error\n");
  }
  return 1;
}

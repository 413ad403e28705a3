// Entry point: the application object, its title, the main window, the loop.
#include <cstdio>

#include "app/Unit1.h"

int main() {
  try {
    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Tessarine - Vornly");
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    return vcl::Application->ExitCode();
  } catch (const vcl::EStartupError& e) {
    std::fprintf(stderr, "tessarine: %s\n", e.what());
    return 1;
  }
}

// The demo's one window: a swaying logo with snow falling on it, music behind it.
#pragma once

#include "music/Bass.h"
#include "platform/Forms.h"
#include "scene/SnowScene.h"

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  // "Logga" and "Flinga" are Swedish for logo and flake. Neither is ever seen as a
  // control: they only hold the pictures the scene draws. Logga is hidden, and
  // Flinga sits at (216, 264), below the client area once FormCreate cuts it to
  // the logo's 191 rows (only a window started maximised shows it).
  vcl::TImage* Logga = nullptr;
  vcl::TTimer* Timer1 = nullptr;
  vcl::TPaintBox* PaintBox1 = nullptr;
  vcl::TImage* Flinga = nullptr;

  void FormCreate(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void Timer1Timer(vcl::TObject* Sender);
  void PaintBox1Click(vcl::TObject* Sender);
};

// The program's name: the application's title, which the entry point sets, and
// its window's caption. The build reads it from Unit1.cpp for the rest: menus,
// sound mixers, packages.
extern const char kTitle[];

extern TForm1* Form1;
// The unit's state, shared by the handlers: created in FormCreate, released in FormDestroy.
extern scene::TSnowScene Scene;
extern HMUSIC MusicHandle;

// The demo's one window: a swaying logo with snow falling on it, music behind it.
#pragma once

#include "music/Bass.h"
#include "platform/Forms.h"
#include "scene/SnowScene.h"

class TForm1 : public vcl::TForm {
 public:
  TForm1();

  vcl::TImage* Logga = nullptr;
  vcl::TTimer* Timer1 = nullptr;
  vcl::TPaintBox* PaintBox1 = nullptr;
  vcl::TImage* Flinga = nullptr;

  void FormCreate(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void Timer1Timer(vcl::TObject* Sender);
  void PaintBox1Click(vcl::TObject* Sender);
};

extern TForm1* Form1;
// The unit's state, shared by the handlers: created in FormCreate, released in FormDestroy.
extern scene::TSnowScene Scene;
extern HMUSIC MusicHandle;

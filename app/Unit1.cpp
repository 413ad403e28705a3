#include "app/Unit1.h"

#include "music/Bass.h"
#include "scene/SnowScene.h"

using namespace vcl;

const char kTitle[] = "Tessarine - Vornly";

TForm1* Form1 = nullptr;
scene::TSnowScene Scene;
HMUSIC MusicHandle = 0;

namespace {

// The window as designed. The client size here is the designer's; FormCreate
// replaces it with the one the scene is made for. The client label is what screen
// readers are told the picture shows, on the desktop and on the page alike.
const TFormDefinition<TForm1> Form1Definition{
    .Properties =
        {
            .Left = 197,
            .Top = 110,
            .BorderStyle = TBorderStyle::bsSingle,
            .BorderIcons = biSystemMenu,
            .Caption = kTitle,
            .ClientLabel = "The Vornly logo swaying slowly while snowflakes fall and pile up at the bottom",
            .ClientWidth = 688,
            .ClientHeight = 453,
            .Color = clBtnFace,
        },
    .OnCreate = &TForm1::FormCreate,
    .OnDestroy = &TForm1::FormDestroy,
    .Components =
        {
            TImageDefinition<TForm1>{&TForm1::Logga, "Logga", {24, 248, 709, 191}, true, false, "LOGGA"},
            TPaintBoxDefinition<TForm1>{
                &TForm1::PaintBox1, "PaintBox1", {0, 0, 688, 453}, TAlign::alClient, &TForm1::PaintBox1Click},
            TImageDefinition<TForm1>{&TForm1::Flinga, "Flinga", {216, 264, 3, 3}, true, true, "FLINGA"},
            TTimerDefinition<TForm1>{&TForm1::Timer1, "Timer1", 100, &TForm1::Timer1Timer},
        },
};

}  // namespace

TForm1::TForm1() { ReadDefinition(*this, Form1Definition); }

void TForm1::FormCreate(TObject*) {
  SetClientWidth(650);
  SetClientHeight(Logga->Height());

  BASS_Init(1, 44100, 0, static_cast<HWND>(Handle()), nullptr);
  MusicHandle = BASS_MusicLoad(false, "hahaha.xm", 0, 0, BASS_MUSIC_LOOP | BASS_MUSIC_RAMP, 0);
  BASS_MusicPlay(MusicHandle);

  Scene.SetUp(ClientWidth(), ClientHeight(), Flinga->Picture());
}

void TForm1::FormDestroy(TObject*) {
  BASS_Free();
  Scene.TearDown();
}

void TForm1::Timer1Timer(TObject*) {
  Scene.Tick(Logga->Picture(), Flinga->Picture(), ClientWidth(),
             [this](const TBitmap& frame) { PaintBox1->Draw(0, 0, frame); });
}

// The wording, grammar and caption are the demo's own and stay as they are.
void TForm1::PaintBox1Click(TObject*) { Application->MessageBox("This do not do anything", "Error", MB_OK); }

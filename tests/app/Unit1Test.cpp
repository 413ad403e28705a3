// The window's life as the rest of the program sees it, on a recording window system.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppFacts.h"
#include "app/Unit1.h"
#include "platform/recording/Recording.h"
#include "tests/common/CaseName.h"

using recording::TheLog;
using Events = std::vector<std::string>;

namespace {

// The scene's tear-down is no call the log sees; this watch writes it down as an
// event of its own, between the two calls it happened between.
std::function<std::optional<std::string>()> SceneTearDownWatch() {
  auto setUp = std::make_shared<bool>(Scene.Frame().Width() > 0);
  return [setUp]() -> std::optional<std::string> {
    const bool now = Scene.Frame().Width() > 0;
    const bool tornDown = *setUp && !now;
    *setUp = now;
    if (tornDown) return "scene torn down";
    return std::nullopt;
  };
}

class Unit1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    TheLog() = {};
    application.Initialize();
    application.SetTitle(kTitle);
    application.CreateForm(Form1);
  }

  vcl::TApplication application;
};

TEST_F(Unit1Test, DefinitionMakesTheComponentsAsDesigned) {
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->Caption(), kTitle);
  EXPECT_EQ(Form1->Properties().Left, 197);
  EXPECT_EQ(Form1->Properties().Top, 110);
  EXPECT_EQ(Form1->Properties().BorderStyle, vcl::TBorderStyle::bsSingle);
  EXPECT_EQ(Form1->Properties().BorderIcons, vcl::biSystemMenu);

  // Auto-size makes the picture holders as big as their pictures.
  EXPECT_EQ(Form1->Logga->Width(), 709);
  EXPECT_EQ(Form1->Logga->Height(), 191);
  EXPECT_FALSE(Form1->Logga->Visible());
  EXPECT_EQ(Form1->Flinga->Bounds().Left, 216);
  EXPECT_EQ(Form1->Flinga->Bounds().Top, 264);
  EXPECT_EQ(Form1->Flinga->Width(), 3);
  EXPECT_TRUE(Form1->Flinga->Visible());
  EXPECT_EQ(Form1->Timer1->Interval(), 100u);  // and armed: see StartUpOrder

  // Created in the designed order: the first control is the logo, the paint box fills the client.
  const auto& controls = Form1->Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0]->Name, "Logga");
  EXPECT_EQ(controls[1]->Name, "PaintBox1");
  EXPECT_EQ(controls[2]->Name, "Flinga");
  const vcl::TBounds box = Form1->PaintBox1->Bounds();
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 0);
  EXPECT_EQ(box.Width, 650);
  EXPECT_EQ(box.Height, 191);
}

TEST_F(Unit1Test, StartUpOrder) {
  // The timer is armed while the definition is read, the window is made at the
  // designed size, and FormCreate then cuts the client area down, starts the music
  // with the window's handle and sets the scene up; nothing is shown yet.
  EXPECT_EQ(TheLog().events,
            (Events{std::string("title ") + kTitle, "arm timer Timer1", "create window 688x453", "client 650x453",
                    "client 650x191", "BASS_Init 1 44100 0",
                    std::string("BASS_MusicLoad ") + app_facts::kModuleName + " 0 0 516 0", "BASS_MusicPlay 1"}));
  EXPECT_EQ(Scene.Frame().Width(), 650);
  EXPECT_EQ(Scene.Frame().Height(), 191);
  EXPECT_EQ(Form1->ClientWidth(), 650);
  EXPECT_EQ(Form1->ClientHeight(), 191);
}

TEST_F(Unit1Test, TickDrawsAWholeFrameAtTheOrigin) {
  ASSERT_TRUE(recording::FireTimer("Timer1"));
  const vcl::TBitmap& frame = TheLog().lastDraw;
  ASSERT_EQ(frame.Width(), 650);
  ASSERT_EQ(frame.Height(), 191);
  EXPECT_EQ(TheLog().lastDrawX, 0);
  EXPECT_EQ(TheLog().lastDrawY, 0);
  // The logo at x = -30 covers the frame: its column 30 is the frame's column 0.
  const vcl::TBitmap& logo = Form1->Logga->Picture();
  for (int y : {0, 95, 190}) {
    EXPECT_EQ(frame.Pixel(0, y), logo.Pixel(30, y));
    EXPECT_EQ(frame.Pixel(649, y), logo.Pixel(679, y));
  }
}

TEST_F(Unit1Test, ClickShowsTheBoxEveryTime) {
  // A press and release in the middle of the paint box, twice.
  ASSERT_TRUE(recording::Click(325, 95));
  ASSERT_TRUE(recording::Click(325, 95));
  ASSERT_EQ(TheLog().messageBoxes.size(), 2u);
  for (const auto& call : TheLog().messageBoxes) {
    EXPECT_EQ(call.text, "This do not do anything");
    EXPECT_EQ(call.caption, "Error");
    EXPECT_FALSE(call.stopIcon);
  }
}

TEST_F(Unit1Test, ShutdownHidesReleasesTheSoundTearsDownTheSceneThenDestroys) {
  TheLog().events.clear();
  TheLog().watch = SceneTearDownWatch();
  application.Run();  // the recording loop ends at once, as if the window had been closed
  TheLog().watch = nullptr;
  EXPECT_EQ(TheLog().events,
            (Events{"show", "loop", "hide", "BASS_Free", "scene torn down", "destroy window", "stop timer"}));
  EXPECT_EQ(application.MainForm(), nullptr);
  EXPECT_EQ(application.ExitCode(), 0);
}

TEST_F(Unit1Test, ClosingTheMainFormEndsTheLoopBeforeItRuns) {
  Form1->Close();
  EXPECT_TRUE(application.Terminated());
  TheLog().events.clear();
  application.Run();
  EXPECT_EQ(TheLog().events, (Events{"show", "hide", "BASS_Free", "destroy window", "stop timer"}));
}

// ---- the error box ----

struct ErrorTextCase {
  const char* name;
  const char* message;
  const char* shown;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorBoxTextTest, AddsAFullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(vcl::ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(ErrorTextCase{"Letter", "Out of memory", "Out of memory."},
                      ErrorTextCase{"FullStop", "Done.", "Done."}, ErrorTextCase{"QuestionMark", "Really?", "Really?."},
                      ErrorTextCase{"ExclamationMark", "Stop!", "Stop!"}, ErrorTextCase{"Hyphen", "left-", "left-"},
                      ErrorTextCase{"Percent", "50%", "50%"}, ErrorTextCase{"Slash", "path/", "path/."},
                      ErrorTextCase{"Digit", "code 7", "code 7."}, ErrorTextCase{"Empty", "", ""}),
    CaseName<ErrorTextCase>);

TEST(GuardTest, AHandlerThatThrowsShowsTheErrorBoxAndTheProgramGoesOn) {
  TheLog() = {};
  vcl::TApplication application;
  application.Initialize();
  application.SetTitle(kTitle);
  application.Guard([] { throw std::runtime_error("Canvas does not allow drawing"); });
  bool ranAfter = false;
  application.Guard([&] { ranAfter = true; });
  ASSERT_EQ(TheLog().messageBoxes.size(), 1u);
  EXPECT_EQ(TheLog().messageBoxes[0].text, "Canvas does not allow drawing.");
  EXPECT_EQ(TheLog().messageBoxes[0].caption, kTitle);
  EXPECT_TRUE(TheLog().messageBoxes[0].stopIcon);
  EXPECT_TRUE(ranAfter);
}

}  // namespace

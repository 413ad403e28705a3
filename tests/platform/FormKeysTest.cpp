// What the keyboard and a repaint do to a form, on the recording window system:
// the rules every backend leaves to the class library.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "platform/Forms.h"
#include "platform/recording/Recording.h"
#include "tests/common/CaseName.h"

namespace {

using vcl::Key;

// One paint box over the whole client area; a click on it opens a message box.
class KeyForm : public vcl::TForm {
 public:
  explicit KeyForm(vcl::TColor colour = vcl::clBtnFace) {
    vcl::TFormDefinition<KeyForm> definition{
        .Properties = {},
        .OnCreate = nullptr,
        .OnDestroy = nullptr,
        .Components = {vcl::TPaintBoxDefinition<KeyForm>{
            &KeyForm::Box, "Box", {0, 0, 100, 50}, vcl::TAlign::alClient, &KeyForm::BoxClick}},
    };
    definition.Properties.Caption = "Keys";
    definition.Properties.ClientWidth = 100;
    definition.Properties.ClientHeight = 50;
    definition.Properties.Color = colour;
    ReadDefinition(*this, definition);
  }

  vcl::TPaintBox* Box = nullptr;

 private:
  void BoxClick(vcl::TObject*) { vcl::Application->MessageBox("clicked", "Keys", vcl::MB_OK); }
};

// Each step of a sequence: "Enter+" a key goes down, "Enter+r" it goes down as a
// repeat the window system marks, "Enter-" it comes up (Enter, Space, Esc for any
// other key); "focus" the window loses the focus and gets it back.
void Play(const std::string& steps) {
  std::istringstream in(steps);
  for (std::string step; in >> step;) {
    if (step == "focus") {
      recording::FocusLost();
      continue;
    }
    const Key key = step.starts_with("Enter") ? Key::Enter : step.starts_with("Space") ? Key::Space : Key::Other;
    if (step.ends_with("-")) {
      recording::KeyUp(key);
    } else {
      recording::KeyDown(key, step.ends_with("+r"));
    }
  }
}

int OpenBoxes() {
  int open = 0;
  for (const auto& box : recording::TheLog().messageBoxes) open += box.open ? 1 : 0;
  return open;
}

struct KeyCase {
  const char* name;
  const char* steps;
  int opened;  // boxes the clicks opened
  int open;    // of them, still open at the end
};

class FormKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FormKeysTest, KeysClickAtTheCentreAsTheRulesSay) {
  recording::TheLog() = {};
  vcl::TApplication application;
  application.Initialize();
  KeyForm* form = nullptr;
  application.CreateForm(form);
  Play(GetParam().steps);
  EXPECT_EQ(static_cast<int>(recording::TheLog().messageBoxes.size()), GetParam().opened);
  EXPECT_EQ(OpenBoxes(), GetParam().open);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, FormKeysTest,
    ::testing::Values(
        // Enter acts as it goes down, once however long it is held: the box it
        // opened is told the key is down, and neither its repeats (marked or not)
        // nor its release close the box.
        KeyCase{"EnterActsGoingDown", "Enter+", 1, 1}, KeyCase{"EnterUpDoesNothing", "Enter+ Enter-", 1, 1},
        KeyCase{"EnterMarkedRepeatsKeepTheBox", "Enter+ Enter+r Enter+r Enter-", 1, 1},
        KeyCase{"EnterUnmarkedRepeatsKeepTheBox", "Enter+ Enter+ Enter+ Enter-", 1, 1},
        // Pressed again, the key is the box's: it closes it.
        KeyCase{"EnterAgainClosesTheBox", "Enter+ Enter- Enter+", 1, 0},
        // The Enter that closed the box, held on, comes back to the window as a
        // key already down: its repeats open nothing; a new press opens the box.
        KeyCase{"EnterClosingTheBoxHeldOpensNothing", "Enter+ Enter- Enter+ Enter+ Enter+r Enter-", 1, 0},
        KeyCase{"EnterAfterwardsOpensTheBoxAgain", "Enter+ Enter- Enter+ Enter+r Enter- Enter+", 2, 1},
        // Space acts as it comes up, after a down the window saw.
        KeyCase{"SpaceDownDoesNothing", "Space+ Space+r Space+", 0, 0},
        KeyCase{"SpaceActsComingUp", "Space+ Space-", 1, 1},
        KeyCase{"SpaceRepeatsActOnceComingUp", "Space+ Space+r Space+ Space-", 1, 1},
        KeyCase{"SpaceAcrossAFocusChangeDoesNothing", "Space+ focus Space-", 0, 0},
        // The box takes a Space as it goes down: the release, back on the window,
        // went down elsewhere and opens nothing.
        KeyCase{"SpaceClosingTheBoxDoesNotOpenItAgain", "Space+ Space- Space+ Space-", 1, 0},
        // Keys held since before the window had the focus come as repeats.
        KeyCase{"EnterHeldFromBeforeDoesNothing", "Enter+r Enter-", 0, 0},
        KeyCase{"SpaceHeldFromBeforeDoesNothing", "Space+r Space-", 0, 0},
        // Any other key opens nothing; Escape closes the box, but not as a repeat.
        KeyCase{"OtherKeysDoNothing", "Esc+ Esc-", 0, 0}, KeyCase{"EscapeClosesTheBox", "Enter+ Enter- Esc+", 1, 0},
        KeyCase{"EscapeRepeatsKeepTheBox", "Enter+ Enter- Esc+r", 1, 1}),
    CaseName<KeyCase>);

struct FaceCase {
  const char* name;
  vcl::TColor formColour;
  std::optional<vcl::TColor> systemFace;
  vcl::TColor shown;
};

class ButtonFaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(ButtonFaceTest, ARepaintShowsTheFormsColourResolved) {
  recording::TheLog() = {};
  recording::TheLog().buttonFace = GetParam().systemFace;
  vcl::TApplication application;
  application.Initialize();
  const KeyForm form(GetParam().formColour);
  const vcl::TBitmap shown = recording::Repaint(4, 3);
  ASSERT_EQ(shown.Width(), 4);
  EXPECT_EQ(shown.Pixel(0, 0), GetParam().shown);
  EXPECT_EQ(shown.Pixel(3, 2), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Colours, ButtonFaceTest,
                         ::testing::Values(FaceCase{"ButtonFaceOfTheSystem", vcl::clBtnFace, vcl::RGBColor(1, 2, 3),
                                                    vcl::RGBColor(1, 2, 3)},
                                           FaceCase{"ButtonFaceWhereTheSystemHasNone", vcl::clBtnFace, std::nullopt,
                                                    vcl::kDefaultButtonFace},
                                           FaceCase{"PlainColourAsItIs", vcl::RGBColor(9, 8, 7), vcl::RGBColor(1, 2, 3),
                                                    vcl::RGBColor(9, 8, 7)}),
                         CaseName<FaceCase>);

}  // namespace

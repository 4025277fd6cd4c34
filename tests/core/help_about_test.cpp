// Help contents, the About box, and the form tables the backends build from.
#include <gtest/gtest.h>

#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

TEST(Help, F1WithAnyModifiersAndTheMenuOpenTheContents) {
  AppFixture f;
  f.Start();
  f.App.Form_KeyDown(kKeyF1, 0);
  f.App.Form_KeyDown(kKeyF1, 7);  // Shift, Ctrl and Alt held
  f.App.MenuClick("mhelp");
  f.App.Form_KeyDown(113, 0);  // F2: nothing
  ASSERT_EQ(f.Fake.Help->Calls.size(), 3u);
  for (const HelpCall& call : f.Fake.Help->Calls) {
    EXPECT_EQ(call.File, "C:\\caps\\xcapt32.hlp");
    EXPECT_EQ(call.Command, 257);
    EXPECT_EQ(call.Keyword, "contents");
  }
}

TEST(AboutBox, OpensCentredWithTitleAndVersionAndASecondRequestReusesIt) {
  AppFixture f;
  f.Start();
  f.App.MenuClick("mnuabout");
  f.App.MenuClick("mnuabout");
  const FakeForm& about = f.Fake.Windows->Form(FormId::AboutBox);
  EXPECT_EQ(about.LoadCount, 1);
  EXPECT_EQ(about.ShowCount, 2);
  EXPECT_TRUE(about.Visible);
  EXPECT_EQ(about.Texts.at("Lbl_RevoVevad"), "Capsmith and NT");
  EXPECT_EQ(about.Texts.at("Lbl_Version"), "Ver 6.10");
  EXPECT_FALSE(about.Texts.at("Lbl_Info").empty());
  EXPECT_FALSE(about.Texts.at("Lbl_InfoValues").empty());
  // (15360 - 6945) / 2 = 4207.5 and (11520 - 4335) / 2 = 3592.5: fractions dropped.
  EXPECT_DOUBLE_EQ(about.Left, 4207);
  EXPECT_DOUBLE_EQ(about.Top, 3592);
  // Not modal: the watcher goes on.
  f.Fake.Clip->SetText("while about");
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Content("C:\\caps\\screen.TXT"), "while about\r\n");
  f.App.ControlClick(FormId::AboutBox, "Cmd_OK");
  EXPECT_FALSE(f.Fake.Windows->IsLoaded(FormId::AboutBox));
  f.App.MenuClick("mnuabout");
  EXPECT_EQ(f.Fake.Windows->Form(FormId::AboutBox).LoadCount, 2);
}

TEST(FormTables, MainWindowControlsEndAtItsSize) {
  const FormDef& main = FormTable(FormId::startfrm);
  EXPECT_EQ(main.Width, 2175);
  EXPECT_EQ(main.Height, 3225);
  double right = 0, bottom = 0;
  for (const ControlDef& c : main.Controls) {
    right = std::max(right, c.Left + c.Width);
    bottom = std::max(bottom, c.Top + c.Height);
  }
  EXPECT_EQ(right, 2175);
  EXPECT_EQ(bottom, 3225);
  const ControlDef* option1 = FindControl(main, "Option1");
  ASSERT_NE(option1, nullptr);
  EXPECT_TRUE(option1->Flags & kSelected);
  const ControlDef* text1 = FindControl(main, "Text1");
  ASSERT_NE(text1, nullptr);
  EXPECT_EQ(text1->Caption, "Text1");
  EXPECT_TRUE(text1->Flags & kHidden);
  EXPECT_EQ(FindControl(main, "Timer1")->Interval, 200);
  EXPECT_EQ(FindControl(FormTable(FormId::Form2), "tim")->Interval, 10000);
  EXPECT_EQ(FindControl(FormTable(FormId::Form2), "Picture1")->Left, 30);
}

TEST(FormTables, MenuCaptionsAsTheUserSeesThem) {
  std::vector<std::string> captions;
  for (const MenuDef& m : FormTable(FormId::startfrm).Menus) captions.push_back(m.Caption);
  EXPECT_EQ(captions,
            (std::vector<std::string>{"&Utilities", "Change .TXT Default Name and Directory",
                                      "&Delete  Single .&TXT File", "Change .BMP Default Name and Directory",
                                      "Delete All Files XXXX1.BMP to XXXX99.BMP", "Delete  Single .&BMP File",
                                      "&Help", "Contents", "-", "&About...", "E&xit"}));
}

TEST(FormTables, AboutBoxLabelsEndAboveItsBottomEdge) {
  const FormDef& about = FormTable(FormId::AboutBox);
  for (const ControlDef& c : about.Controls) {
    if (c.Kind != ControlKind::Line) {
      EXPECT_LE(c.Top + c.Height, about.Height) << c.Name;
    }
  }
}

TEST(FormTables, EveryMenuItemAndButtonHasACommandAndEveryRoleItsControl) {
  for (FormId form : kAllForms) {
    const FormDef& table = FormTable(form);
    for (const MenuDef& m : table.Menus) {
      const bool opensItems = std::any_of(table.Menus.begin(), table.Menus.end(),
                                          [&](const MenuDef& other) { return other.Parent == m.Name; });
      if (m.Caption != "-" && !opensItems) {
        EXPECT_NE(CommandFor(form, m.Name), Command::None) << m.Name;
      }
    }
    for (const ControlDef& c : table.Controls)
      if (c.Kind == ControlKind::CommandButton) {
        EXPECT_NE(CommandFor(form, c.Name), Command::None) << c.Name;
      }
  }
  const std::pair<ControlRef, ControlKind> roles[] = {
      {role::kPrintOption, ControlKind::OptionButton}, {role::kSaveOption, ControlKind::OptionButton},
      {role::kBothOption, ControlKind::OptionButton},  {role::kTextStatus, ControlKind::TextBox},
      {role::kBitmapStatus, ControlKind::TextBox},     {role::kLastCapturedText, ControlKind::TextBox},
      {role::kPrintPicture, ControlKind::PictureBox},  {role::kAboutTitle, ControlKind::Label},
      {role::kAboutVersion, ControlKind::Label},       {role::kAboutAddress, ControlKind::Label},
      {role::kAboutSupport, ControlKind::Label},
  };
  for (const auto& [ref, kind] : roles) {
    const ControlDef* c = FindControl(FormTable(ref.Form), ref.Name);
    ASSERT_NE(c, nullptr) << ref.Name;
    EXPECT_EQ(c->Kind, kind) << ref.Name;
  }
}

TEST(FormTables, StateTheFactsTheBackendsInterpret) {
  EXPECT_EQ(TimerControl(TimerId::Timer1).Interval, 200);
  EXPECT_TRUE(TimerControl(TimerId::Timer1).Flags & kEnabledAtStart);
  EXPECT_EQ(TimerControl(TimerId::tim).Interval, 10000);
  EXPECT_FALSE(TimerControl(TimerId::tim).Flags & kEnabledAtStart);
  for (TimerId timer : kAllTimers) EXPECT_EQ(TimerControl(timer).Kind, ControlKind::Timer);
  EXPECT_EQ(FormTable(FormId::startfrm).KeyDownKeys, std::vector<int>{kKeyF1});
  EXPECT_TRUE(FormTable(FormId::AboutBox).KeyDownKeys.empty());
  EXPECT_TRUE(FormTable(FormId::Form2).Flags & kMaximisedWhenShown);
  // "Activate" is Times New Roman 15.75, not bold.
  const FontDef& activate = FindControl(FormTable(FormId::startfrm), "ready")->Font;
  EXPECT_EQ(activate.Name, "Times New Roman");
  EXPECT_EQ(activate.Points, 15.75);
  EXPECT_FALSE(activate.Bold);
}

TEST(Help, F1InTheAboutBoxDoesNothing) {
  AppFixture f;
  f.Start();
  f.App.MenuClick("mnuabout");
  f.App.KeyDown(FormId::AboutBox, kKeyF1, 0);
  EXPECT_TRUE(f.Fake.Help->Calls.empty());
}

}  // namespace
}  // namespace capsmith

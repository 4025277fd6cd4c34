#pragma once
// What every WindowSystem keeps to (see platform/window_system.h), run against each
// implementation, with every control addressed by its name in the form tables. A test
// program names the ones it covers, then includes this once:
//
//   using WindowSystemImplementations = capsmith::contract::Implementations<QtWindows>;
//   #include "contract/window_system_contract.h"
//
// The suite is then WindowSystemContract/<Name>. The adapter makes the window system as
// the program does, and tells what the system itself shows, found by the tables' names:
//
//   static const char* Name();
//   bool Ready();                                   // set up as it should be
//   WindowSystem& Windows();
//   bool Visible(FormId form);                      // on the screen (minimised counts)
//   std::string Title(FormId form);                 // what its title bar says
//   bool HasControl(FormId form, const std::string& name);  // of a loaded form
//   // Where the control lies in its form's client area, in pixels, and the dots per inch
//   // they were made at: nullopt where the implementation places nothing (the fake).
//   std::optional<PixelRect> Placement(FormId form, const std::string& name);
//   double Dpi();
//   // Where the form's window lies on the screen (its frame's top left), in pixels;
//   // nullopt where nothing is placed.
//   std::optional<PixelPoint> Position(FormId form);
//   void Click(FormId form, const std::string& name);  // as a user clicks it
//   std::string NonAscii();                         // a text in the system's encoding
//   void Settle();                                  // lets the window system catch up
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "capture/dib.h"
#include "contract/contract_support.h"
#include "dib_builder.h"
#include "forms/forms.h"
#include "platform/window_system.h"

namespace capsmith::contract {

template <class Adapter>
class WindowSystemContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Env.Ready()) << "the implementation under test could not be set up"; }
  WindowSystem& Windows() { return Env.Windows(); }

  template <class Condition>
  bool Eventually(Condition condition) {
    for (int i = 0; i < 400; ++i) {
      if (condition()) return true;
      Env.Settle();
    }
    return condition();
  }
  // Twips as pixels of the adapter's screen, within the pixel rounding makes.
  void ExpectPixels(int pixels, double twips, const std::string& what) {
    EXPECT_NEAR(pixels, twips * Env.Dpi() / 1440.0, 1.0) << what;
  }
  std::vector<std::string> OptionNames(FormId form) {
    std::vector<std::string> names;
    for (const ControlDef& c : FormTable(form).Controls)
      if (c.Kind == ControlKind::OptionButton) names.push_back(c.Name);
    return names;
  }

  Adapter Env;
};

// Each control of the tables is there under its table name, with its table caption and
// where the table puts it (a frame's controls relative to the frame); a name the tables
// do not have names nothing, whatever is asked of it.
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, ControlsAreFoundByTheirTableNames) {
  int found = 0;
  for (FormId form : kAllForms) {
    SCOPED_TRACE(FormName(form));
    const FormDef& table = FormTable(form);
    this->Windows().Load(form);
    ASSERT_TRUE(this->Windows().IsLoaded(form));
    for (const ControlDef& c : table.Controls) {
      if (!IsOwnWindow(c.Kind)) continue;
      SCOPED_TRACE(c.Name);
      ASSERT_TRUE(this->Env.HasControl(form, c.Name));
      ++found;
      EXPECT_EQ(this->Windows().Text(form, c.Name), c.Caption);
      const std::optional<PixelRect> placed = this->Env.Placement(form, c.Name);
      if (!placed) continue;
      double left = c.Left, top = c.Top;
      if (const ControlDef* frame = c.Parent.empty() ? nullptr : FindControl(table, c.Parent))
        left += frame->Left, top += frame->Top;
      this->ExpectPixels(placed->Left, left, "left");
      this->ExpectPixels(placed->Top, top, "top");
      this->ExpectPixels(placed->Left + placed->Width, left + c.Width, "right");
      this->ExpectPixels(placed->Top + placed->Height, top + c.Height, "bottom");
    }
    for (const std::string unknown : {"NoSuchControl", "", "text3", "Text3 "}) {
      SCOPED_TRACE("'" + unknown + "'");
      EXPECT_FALSE(this->Env.HasControl(form, unknown));
      this->Windows().SetText(form, unknown, "written to nothing");
      EXPECT_EQ(this->Windows().Text(form, unknown), "");
      EXPECT_FALSE(this->Windows().IsSelected(form, unknown));
    }
  }
  EXPECT_EQ(found, 15);  // every such control of the three tables
}

// What the core writes into a text box or label reads back as it was written, whatever
// its length; a label keeps its line breaks.
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, TextsReadBackAsWritten) {
  std::string longText;
  for (int i = 0; longText.size() < 5000; ++i) longText += "C:\\caps\\screen" + std::to_string(i) + ".BMP ";
  const std::string texts[] = {"Append C:\\caps\\screen.TXT",
                               "",
                               "Not captured: the clipboard's owner did not answer",
                               "  spaced  ",
                               "a & b < c > d \"e\" 'f' %g %s",
                               this->Env.NonAscii(),
                               longText};
  this->Windows().Load(FormId::startfrm);
  this->Windows().Load(FormId::AboutBox);
  for (const ControlRef control : {role::kTextStatus, role::kBitmapStatus, role::kLastCapturedText,
                                   role::kAboutTitle, role::kAboutVersion}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(control.Name) + ": " + text.substr(0, 30));
      this->Windows().SetText(control, text);
      EXPECT_EQ(this->Windows().Text(control.Form, control.Name), text);
    }
  }
  const std::string lines = "1 Sample Row\nExampleton";
  this->Windows().SetText(role::kAboutAddress, lines);
  EXPECT_EQ(this->Windows().Text(role::kAboutAddress.Form, role::kAboutAddress.Name), lines);
  // Each control keeps its own text.
  this->Windows().SetText(role::kTextStatus, "texts");
  this->Windows().SetText(role::kBitmapStatus, "pictures");
  EXPECT_EQ(this->Windows().Text(role::kTextStatus.Form, role::kTextStatus.Name), "texts");
  EXPECT_EQ(this->Windows().Text(role::kBitmapStatus.Form, role::kBitmapStatus.Name), "pictures");
}

// The options of a frame are chosen one at a time: at start the one the table marks, and
// then the one clicked last. Nothing but an option button is ever chosen.
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, OneOptionIsChosenAtATime) {
  const FormId form = FormId::startfrm;
  this->Windows().Show(form);
  const std::vector<std::string> options = this->OptionNames(form);
  ASSERT_EQ(options.size(), 3u);
  auto chosen = [&] {
    std::vector<std::string> names;
    for (const ControlDef& c : FormTable(form).Controls)
      if (this->Windows().IsSelected(form, c.Name)) names.push_back(c.Name);
    return names;
  };
  EXPECT_EQ(chosen(), std::vector<std::string>{role::kPrintOption.Name});
  for (const std::string& option : {options[1], options[2], options[2], options[0], options[1]}) {
    SCOPED_TRACE("clicked " + option);
    this->Env.Click(form, option);
    EXPECT_TRUE(this->Eventually([&] { return chosen() == std::vector<std::string>{option}; }))
        << "chosen: " << (chosen().empty() ? "none" : chosen().front()) << " of " << chosen().size();
  }
}

// A form is built hidden, shown, hidden, and destroyed; built anew it is as its table
// designs it, whatever was written into the old one. Hiding or destroying a form that is
// not there does nothing.
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, FormsAreBuiltShownHiddenAndDestroyed) {
  const FormId form = FormId::AboutBox;
  WindowSystem& windows = this->Windows();
  windows.Unload(form);
  windows.Hide(form);
  windows.Unload(form);
  EXPECT_FALSE(windows.IsLoaded(form));
  EXPECT_FALSE(this->Env.Visible(form));

  windows.Load(form);
  EXPECT_TRUE(windows.IsLoaded(form));
  EXPECT_FALSE(this->Env.Visible(form)) << "a loaded form is shown";
  windows.SetText(role::kAboutVersion, "Ver 9.9");
  windows.Show(form);
  EXPECT_TRUE(this->Eventually([&] { return this->Env.Visible(form); }));
  EXPECT_EQ(windows.Text(role::kAboutVersion.Form, role::kAboutVersion.Name), "Ver 9.9");
  windows.Hide(form);
  EXPECT_TRUE(this->Eventually([&] { return !this->Env.Visible(form); }));
  EXPECT_TRUE(windows.IsLoaded(form));
  windows.Show(form);
  EXPECT_TRUE(this->Eventually([&] { return this->Env.Visible(form); }));
  windows.Unload(form);
  EXPECT_FALSE(windows.IsLoaded(form));
  EXPECT_TRUE(this->Eventually([&] { return !this->Env.Visible(form); }));

  // Shown again: built anew from its table.
  windows.Show(form);
  EXPECT_TRUE(windows.IsLoaded(form));
  EXPECT_TRUE(this->Eventually([&] { return this->Env.Visible(form); }));
  EXPECT_EQ(windows.Text(role::kAboutVersion.Form, role::kAboutVersion.Name), "");
  EXPECT_EQ(windows.Text(FormId::AboutBox, "Lbl_Zoredoduz"),
            Control({FormId::AboutBox, "Lbl_Zoredoduz"}).Caption);
  EXPECT_EQ(this->Env.Title(form), FormTable(form).Caption);
  windows.Unload(form);
}

// Captions, places and sizes: a caption set is the title bar's; a form goes where it is
// moved (in twips, its frame's top left); a fixed form's outer size holds at least its
// table's client area; the screen is measured in twips.
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, CaptionsPlacesAndSizesAreInTwips) {
  WindowSystem& windows = this->Windows();
  const FormId form = FormId::startfrm;
  windows.Load(form);
  for (const std::string caption : {"Capsmith and NT", "Form1", "a & b"}) {
    windows.SetCaption(form, caption);
    EXPECT_TRUE(this->Eventually([&] { return this->Env.Title(form) == caption; })) << this->Env.Title(form);
  }
  windows.Show(form);
  const Twips screen = windows.ScreenSize();
  EXPECT_GT(screen.Width, 0);
  EXPECT_GT(screen.Height, 0);
  for (FormId fixed : {FormId::startfrm, FormId::AboutBox}) {
    SCOPED_TRACE(FormName(fixed));
    windows.Load(fixed);
    const Twips size = windows.FormSize(fixed);
    const double pixel = 1440.0 / this->Env.Dpi();
    EXPECT_GE(size.Width, FormTable(fixed).Width - pixel);
    EXPECT_GE(size.Height, FormTable(fixed).Height - pixel);
  }
  const struct { double Left, Top; } places[] = {{1500, 750}, {0, 0}, {2250.5, 1005}};
  for (const auto& place : places) {
    SCOPED_TRACE(std::to_string(place.Left) + ", " + std::to_string(place.Top));
    windows.Move(form, place.Left, place.Top);
    std::optional<PixelPoint> at;
    this->Eventually([&] {
      at = this->Env.Position(form);
      return !at || (std::abs(at->Left - place.Left * this->Env.Dpi() / 1440.0) <= 1 &&
                     std::abs(at->Top - place.Top * this->Env.Dpi() / 1440.0) <= 1);
    });
    if (!at) continue;
    this->ExpectPixels(at->Left, place.Left, "left");
    this->ExpectPixels(at->Top, place.Top, "top");
  }
  windows.Unload(FormId::AboutBox);
}

// The print surface, whose table shows it over the whole screen, covers the screen once
// shown and counts as maximised; the main window is minimised and restored on request.
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, WindowStatesAreAsAsked) {
  WindowSystem& windows = this->Windows();
  windows.Show(FormId::Form2);
  EXPECT_TRUE(this->Eventually([&] { return this->Env.Visible(FormId::Form2); }));
  const Twips screen = windows.ScreenSize();
  const Twips surface = windows.FormSize(FormId::Form2);
  const double pixel = 1440.0 / this->Env.Dpi();
  EXPECT_NEAR(surface.Width, screen.Width, pixel);
  EXPECT_NEAR(surface.Height, screen.Height, pixel);
  EXPECT_EQ(windows.State(FormId::Form2), WindowState::Maximized);
  if (const std::optional<PixelPoint> at = this->Env.Position(FormId::Form2)) {
    EXPECT_EQ(at->Left, 0);
    EXPECT_EQ(at->Top, 0);
  }
  windows.Hide(FormId::Form2);
  EXPECT_TRUE(this->Eventually([&] { return !this->Env.Visible(FormId::Form2); }));

  const FormId form = FormId::startfrm;
  windows.Show(form);
  EXPECT_EQ(windows.State(form), WindowState::Normal);
  windows.SetState(form, WindowState::Minimized);
  EXPECT_TRUE(this->Eventually([&] { return windows.State(form) == WindowState::Minimized; }));
  windows.SetState(form, WindowState::Normal);
  EXPECT_TRUE(this->Eventually([&] { return windows.State(form) == WindowState::Normal; }));
  EXPECT_TRUE(this->Env.Visible(form));
}

// A picture goes into a picture box of the tables, or with no name behind a form's
// controls; anything else refuses it with the system's "Invalid picture".
CONTRACT_TEST(WindowSystemContract, WindowSystemImplementations, PicturesGoWhereTheTablesTakeThem) {
  using namespace dib_testing;
  const auto picture =
      Dib::FromPacked(BuildPicture({"Rgb24", 40, 24, kBiRgb, 7, 5, 0, 0, {}, true}, false).Packed);
  ASSERT_TRUE(picture);
  WindowSystem& windows = this->Windows();
  windows.Load(FormId::startfrm);
  windows.Load(FormId::Form2);
  windows.Load(FormId::AboutBox);
  EXPECT_TRUE(windows.SetPicture(role::kPrintPicture, *picture).Ok());
  EXPECT_TRUE(windows.SetPicture(FormId::startfrm, "", *picture).Ok());
  for (const ControlRef elsewhere :
       {role::kTextStatus, role::kPrintOption, role::kAboutVersion, ControlRef{FormId::Form2, "tim"},
        ControlRef{FormId::Form2, "Nothing"}}) {
    SCOPED_TRACE(elsewhere.Name);
    const Status refused = windows.SetPicture(elsewhere, *picture);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Code, 481);
  }
  windows.Unload(FormId::AboutBox);
}

}  // namespace capsmith::contract

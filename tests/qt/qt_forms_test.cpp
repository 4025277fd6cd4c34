// The forms as Qt draws them from their tables: each control that the table colours is
// drawn in that colour, and each option button's round indicator is whole inside its
// control, however low the control (the smallest is 195 twips, 13 pixels at 96 dpi). Their
// keyboard is a dialog's: Enter and Esc press the buttons the table marks for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include "forms/forms.h"
#include "platform/qt/qt_forms.h"

namespace capsmith {
namespace {

class QtFormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Drawn off screen: what is looked at is Qt's painting, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "capsmith_qt_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // A form built at 96 dots to the inch, as on the test displays.
  static BuiltForm Build(FormId form) {
    ScreenScale scale;
    scale.DpiX = scale.DpiY = 96;
    return BuildForm(FormTable(form), scale, FormEvents{});
  }

  static QImage Picture(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// The colour most of a picture's pixels have: a control's background.
QRgb CommonestColour(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
  QRgb best = 0;
  int most = -1;
  for (const auto& [colour, count] : counts)
    if (count > most) best = colour, most = count;
  return best;
}

std::string Hex(QRgb rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

TEST_F(QtFormsTest, ControlsAreDrawnInTheColoursOfTheirTables) {
  int checked = 0;
  for (FormId id : kAllForms) {
    BuiltForm form = Build(id);
    std::unique_ptr<QWidget> owner(form.Window);
    for (const ControlDef& c : FormTable(id).Controls) {
      const bool coloured = c.BackColour != kDefaultColour && c.BackColour != kSystemWindow;
      const bool kind = c.Kind == ControlKind::OptionButton || c.Kind == ControlKind::TextBox ||
                        c.Kind == ControlKind::Label;
      if (!coloured || !kind || (c.Flags & kHidden)) continue;
      QWidget* widget = form.Controls.at(c.Name);
      EXPECT_EQ(Hex(CommonestColour(Picture(widget))), Hex(c.BackColour)) << FormName(id) << "." << c.Name;
      ++checked;
    }
  }
  EXPECT_GE(checked, 4);  // Option1 and the three coloured text boxes at least
}

// The extent of the indicator drawn at the left of an option button: the columns from the
// left edge that hold anything but the background, up to the first that holds nothing.
QRect IndicatorExtent(const QImage& image) {
  const QRgb background = CommonestColour(image);
  const auto differs = [&](int x, int y) {
    const QRgb p = image.pixel(x, y);
    return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
               std::abs(qBlue(p) - qBlue(background)) >
           24;
  };
  QRect extent;
  for (int x = 0; x < image.width(); ++x) {
    bool any = false;
    for (int y = 0; y < image.height(); ++y)
      if (differs(x, y)) {
        extent |= QRect(x, y, 1, 1);
        any = true;
      }
    if (!any && !extent.isNull()) break;
  }
  return extent;
}

TEST_F(QtFormsTest, OptionButtonIndicatorsAreWholeInsideTheirControls) {
  BuiltForm form = Build(FormId::startfrm);
  std::unique_ptr<QWidget> owner(form.Window);
  for (const ControlDef& c : FormTable(FormId::startfrm).Controls) {
    if (c.Kind != ControlKind::OptionButton) continue;
    QWidget* option = form.Controls.at(c.Name);
    const QRect ring = IndicatorExtent(Picture(option));
    SCOPED_TRACE(c.Name + " is " + std::to_string(option->height()) + " pixels high");
    ASSERT_FALSE(ring.isNull());
    // A round indicator cut off at the control's edge is wider than high.
    EXPECT_EQ(ring.width(), ring.height())
        << "the indicator spans " << ring.width() << " x " << ring.height();
    EXPECT_GE(ring.height(), option->height() * 3 / 4) << "the indicator is shrunk beyond its control";
  }
}

struct DialogKeyCase {
  const char* Name;
  FormId Form;
  const char* FocusOn;  // the control with the focus; "" for none
  int Key;
  Qt::KeyboardModifiers Modifiers;
  const char* Presses;  // the button the key presses; "" for none
};
void PrintTo(const DialogKeyCase& c, std::ostream* os) { *os << c.Name; }

class DialogKeysTest : public QtFormsTest, public ::testing::WithParamInterface<DialogKeyCase> {};

TEST_P(DialogKeysTest, EnterAndEscPressTheButtonsTheTableMarks) {
  const DialogKeyCase& p = GetParam();
  std::vector<std::string> clicked;
  FormEvents events;
  events.ControlClicked = [&clicked](const std::string& control) { clicked.push_back(control); };
  ScreenScale scale;
  scale.DpiX = scale.DpiY = 96;
  BuiltForm form = BuildForm(FormTable(p.Form), scale, events);
  std::unique_ptr<QWidget> owner(form.Window);
  form.Window->show();
  form.Window->activateWindow();
  QWidget* target = form.Window;
  if (*p.FocusOn) {
    target = form.Controls.at(p.FocusOn);
    target->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(form.Window->focusWidget(), target);
  } else if (QWidget* focus = form.Window->focusWidget()) {
    focus->clearFocus();
  }
  // Sent to the focused control, as the keyboard's keys are; what it leaves goes on to its form.
  QKeyEvent press(QEvent::KeyPress, p.Key, p.Modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, p.Key, p.Modifiers);
  QApplication::sendEvent(target, &release);
  const std::vector<std::string> expected =
      *p.Presses ? std::vector<std::string>{p.Presses} : std::vector<std::string>{};
  EXPECT_EQ(clicked, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeysTest,
    ::testing::Values(
        // The About box's OK is its default and its cancel button.
        DialogKeyCase{"AboutEnterOnOk", FormId::AboutBox, "Cmd_OK", Qt::Key_Return, Qt::NoModifier, "Cmd_OK"},
        DialogKeyCase{"AboutKeypadEnterOnOk", FormId::AboutBox, "Cmd_OK", Qt::Key_Enter, Qt::KeypadModifier,
                      "Cmd_OK"},
        DialogKeyCase{"AboutEnterWithNoFocus", FormId::AboutBox, "", Qt::Key_Return, Qt::NoModifier,
                      "Cmd_OK"},
        DialogKeyCase{"AboutEscOnOk", FormId::AboutBox, "Cmd_OK", Qt::Key_Escape, Qt::NoModifier, "Cmd_OK"},
        DialogKeyCase{"AboutEscWithNoFocus", FormId::AboutBox, "", Qt::Key_Escape, Qt::NoModifier, "Cmd_OK"},
        DialogKeyCase{"AboutOtherKey", FormId::AboutBox, "Cmd_OK", Qt::Key_A, Qt::NoModifier, ""},
        DialogKeyCase{"AboutF1", FormId::AboutBox, "", Qt::Key_F1, Qt::NoModifier, ""},
        // The main window has neither: Enter presses only a focused button, Esc nothing.
        DialogKeyCase{"MainEnterOnActivate", FormId::startfrm, "ready", Qt::Key_Return, Qt::NoModifier,
                      "ready"},
        DialogKeyCase{"MainEscOnActivate", FormId::startfrm, "ready", Qt::Key_Escape, Qt::NoModifier, ""},
        DialogKeyCase{"MainEnterOnAnOption", FormId::startfrm, "Option2", Qt::Key_Return, Qt::NoModifier, ""},
        DialogKeyCase{"MainEnterInAStatusBox", FormId::startfrm, "Text3", Qt::Key_Return, Qt::NoModifier, ""},
        DialogKeyCase{"MainEnterInTheSingleLineBox", FormId::startfrm, "Text4", Qt::Key_Return,
                      Qt::NoModifier, ""},
        DialogKeyCase{"MainEnterWithNoFocus", FormId::startfrm, "", Qt::Key_Return, Qt::NoModifier, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace capsmith

// The forms as Qt draws them from their tables: each control that the table colours is
// drawn in that colour, and each option button's round indicator is whole inside its
// control, however low the control (the smallest is 195 twips, 13 pixels at 96 dpi).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "app/forms.h"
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

}  // namespace
}  // namespace capsmith

#pragma once
// Native windows built from the core's form tables.
#include <functional>
#include <map>
#include <string>

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "forms/forms.h"

namespace capsmith {

// Twips (1440 to the inch) and device-independent pixels at the primary screen's
// logical DPI, so that a form has the same physical size as where it was designed.
struct ScreenScale {
  double DpiX = 96;
  double DpiY = 96;

  static ScreenScale Primary();
  int X(double twips) const;  // rounded to the nearest pixel
  int Y(double twips) const;
  double TwipsX(double pixels) const { return PixelsToTwips(pixels, DpiX); }
  double TwipsY(double pixels) const { return PixelsToTwips(pixels, DpiY); }
};

// A form's client area: its background colour, and a picture drawn behind the
// controls (where it shows in the seams between them).
class FormSurface : public QWidget {
 public:
  explicit FormSurface(QWidget* parent);
  void SetBackground(const QImage& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage Background_;
};

// The top-level window of a form. Its forms have no close box: a close request from
// outside (a window manager's shortcut) is refused; the program ends through E&xit.
// Its keyboard is a dialog's: Enter presses the focused button, else the form's default
// button, and Esc its cancel button (the buttons the table marks so).
class FormWindow : public QWidget {
 public:
  explicit FormWindow(Qt::WindowFlags flags);
  void SetDialogButtons(QPushButton* defaultButton, QPushButton* cancelButton);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<QPushButton> Default_;
  QPointer<QPushButton> Cancel_;
};

struct FormEvents {
  std::function<void(const std::string& item)> MenuClicked;
  std::function<void(const std::string& control)> ControlClicked;
};

struct BuiltForm {
  FormWindow* Window = nullptr;              // owned by the caller; hidden when built
  FormSurface* Client = nullptr;             // a child of Window, holding the controls
  std::map<std::string, QWidget*> Controls;  // by the table's control names
};

// One window per table: the client area exactly the table's size, below the menu bar.
BuiltForm BuildForm(const FormDef& form, const ScreenScale& scale, const FormEvents& events);

}  // namespace capsmith

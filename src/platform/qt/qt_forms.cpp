#include "platform/qt/qt_forms.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "platform/qt/qt_backend.h"
#include "platform/qt/x11_window_manager.h"

namespace capsmith {

QIcon ProgramIcon() {
  static const QIcon icon(QStringLiteral(":/xcapt32.png"));
  return icon;
}

ScreenScale ScreenScale::Primary() {
  ScreenScale scale;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    scale.DpiX = screen->logicalDotsPerInchX();
    scale.DpiY = screen->logicalDotsPerInchY();
  }
  return scale;
}

int ScreenScale::X(double twips) const { return TwipsToPixels(twips, DpiX); }
int ScreenScale::Y(double twips) const { return TwipsToPixels(twips, DpiY); }

FormSurface::FormSurface(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void FormSurface::SetBackground(const QImage& picture) {
  // Unscaled at the top left of a fixed-size window: only that corner can ever show, so
  // a screenshot is not held a second time at full size.
  const QRect shown = QRect(QPoint(0, 0), size()).intersected(picture.rect());
  Background_ = picture.isNull() || shown == picture.rect() ? picture : picture.copy(shown);
  update();
}

void FormSurface::paintEvent(QPaintEvent*) {
  // The colour is filled by autoFillBackground; the picture sits at the top left,
  // unscaled, as a form's picture does.
  if (Background_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, Background_);
}

FormWindow::FormWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}

void FormWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

void FormWindow::SetDialogButtons(QPushButton* defaultButton, QPushButton* cancelButton) {
  Default_ = defaultButton;
  Cancel_ = cancelButton;
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Only keys the focused control left come here: a text box keeps its Enter.
  const bool enter = (event->key() == Qt::Key_Return && !event->modifiers()) ||
                     (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
  QPushButton* button = nullptr;
  if (enter) {
    button = qobject_cast<QPushButton*>(focusWidget());
    if (!button || !isAncestorOf(button)) button = Default_;
  } else if (event->matches(QKeySequence::Cancel)) {
    button = Cancel_;
  }
  if (button && button->isVisible() && button->isEnabled()) {
    event->accept();
    button->click();  // a click that unloads the form deletes it only later
    return;
  }
  QWidget::keyPressEvent(event);
}

bool FormWindow::event(QEvent* event) {
  // Its native window exists now: the window manager learns its decorations before it is
  // shown (or asked for its frame).
  if (event->type() == QEvent::WinIdChange) DeclareDecorations(this);
  return QWidget::event(event);
}

namespace {

// A line control: drawn inside a widget that just covers it.
class LineWidget : public QWidget {
 public:
  LineWidget(QWidget* parent, QPoint from, QPoint to, int width, QColor colour)
      : QWidget(parent), Width_(std::max(width, 1)), Colour_(colour) {
    const QRect box = QRect(from, to).normalized().adjusted(-Width_, -Width_, Width_, Width_);
    setGeometry(box);
    From_ = from - box.topLeft();
    To_ = to - box.topLeft();
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Colour_, Width_, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(From_, To_);
  }

 private:
  int Width_;
  QColor Colour_;
  QPoint From_, To_;
};

QColor Colour(std::uint32_t rgb) {
  // The system's window-background colour is what text areas are drawn on: Base.
  if (rgb == kSystemWindow) return QApplication::palette().color(QPalette::Base);
  const Rgb c = UnpackColour(rgb);
  return QColor(c.Red, c.Green, c.Blue);
}

QFont MakeFont(const FontDef& def) {
  // By name; fontconfig picks its usual substitute where the face is missing.
  QFont font(FromBytes(def.Name));
  if (def.Points > 0) font.setPointSizeF(def.Points);
  font.setBold(def.Bold);
  return font;
}

Qt::WindowFlags WindowFlagsFor(const FormDef& form) {
  // Windows kept out of the taskbar are tool windows.
  Qt::WindowFlags flags = (form.Flags & kShowInTaskbar) ? Qt::Window : Qt::Tool;
  // The borderless print surface must not take the keyboard from the main window.
  if (form.Flags & kBorderless)
    flags |= Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  else if (form.Flags & kNoControlBox)
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  return flags;
}

void ApplyColours(QWidget* widget, const ControlDef& c) {
  QPalette::ColorRole back = QPalette::Window;
  QPalette::ColorRole fore = QPalette::WindowText;
  if (c.Kind == ControlKind::TextBox) back = QPalette::Base, fore = QPalette::Text;
  if (c.Kind == ControlKind::CommandButton) back = QPalette::Button, fore = QPalette::ButtonText;
  QPalette palette = widget->palette();
  if (c.BackColour != kDefaultColour) {
    palette.setColor(back, Colour(c.BackColour));
  } else if (back == QPalette::Window) {
    // Frames, option buttons and labels are drawn in the button face colour of their
    // own, not in the form's colour they would otherwise inherit.
    palette.setColor(back, QApplication::palette().color(QPalette::Window));
  }
  if (c.ForeColour != kDefaultColour) palette.setColor(fore, Colour(c.ForeColour));
  widget->setPalette(palette);
  if (back == QPalette::Window) {
    // Qt fills buttons, option buttons among them, from the Button role: these fill from
    // Window, the colour set here.
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
  }
}

// The style's round indicator is taller than the smallest option buttons of the forms
// (195 twips, 13 pixels), and would be cut off there: it is drawn no taller than its
// control, as the system's own indicator was, rather than the control made taller.
class FittedIndicatorStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    if (widget && (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight))
      return std::min(size, widget->height());
    return size;
  }
};

QStyle* OptionButtonStyle() {
  // One for all option buttons, on the application's own style; it lives as long as Qt.
  static QPointer<QStyle> style;
  if (!style) {
    style = new FittedIndicatorStyle;
    style->setParent(qApp);
  }
  return style;
}

// A widget is known by its table name: as its object name, and to accessibility tools
// (and the end-to-end tests, which find controls through them) as its description. Its
// accessible name stays its caption, which is what a screen reader should say.
void Name(QWidget* widget, const std::string& name) {
  widget->setObjectName(FromBytes(name));
  widget->setAccessibleDescription(FromBytes(name));
}

QWidget* BuildControl(const ControlDef& c, QWidget* parent, const ScreenScale& scale,
                      const FormEvents& events) {
  const QString caption = FromBytes(c.Caption);
  QWidget* widget = nullptr;
  switch (c.Kind) {
    case ControlKind::Frame:
      widget = new QGroupBox(caption, parent);
      break;
    case ControlKind::OptionButton: {
      auto* option = new QRadioButton(caption, parent);
      option->setStyle(OptionButtonStyle());
      option->setChecked((c.Flags & kSelected) != 0);
      widget = option;
      break;
    }
    case ControlKind::TextBox:
      if (c.Flags & kMultiLine) {
        auto* box = new QPlainTextEdit(caption, parent);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (c.Flags & kHScroll) {
          box->setLineWrapMode(QPlainTextEdit::NoWrap);
          box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        widget = box;
      } else {
        widget = new QLineEdit(caption, parent);
      }
      break;
    case ControlKind::CommandButton: {
      auto* button = new QPushButton(caption, parent);
      const std::string name = c.Name;
      QObject::connect(button, &QPushButton::clicked, button, [events, name] {
        if (events.ControlClicked) events.ControlClicked(name);
      });
      widget = button;
      break;
    }
    case ControlKind::PictureBox: {
      auto* picture = new QLabel(parent);
      picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (!(c.Flags & kNoBorder)) picture->setFrameStyle(QFrame::Box | QFrame::Plain);
      if (c.Flags & kShowsAppIcon) picture->setPixmap(ProgramIcon().pixmap(32, 32));
      widget = picture;
      break;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(caption, parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);  // a label wraps its text inside its own width
      label->setAlignment(((c.Flags & kAlignCentre) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
      widget = label;
      break;
    }
    case ControlKind::Line: {
      const QColor colour = c.ForeColour == kDefaultColour ? QColor(Qt::black) : Colour(c.ForeColour);
      // A line's four numbers are its two end points.
      auto* line = new LineWidget(parent, QPoint(scale.X(c.Left), scale.Y(c.Top)),
                                  QPoint(scale.X(c.Width), scale.Y(c.Height)), c.LineWidth, colour);
      Name(line, c.Name);
      return line;
    }
    case ControlKind::Timer:
    case ControlKind::CommonDialog:
      return nullptr;  // not windows: the Timers and the dialogs stand for them
  }
  Name(widget, c.Name);

  // Edges rounded one by one, so that controls that meet in twips meet in pixels.
  const int left = scale.X(c.Left);
  const int top = scale.Y(c.Top);
  widget->setGeometry(left, top, scale.X(c.Left + c.Width) - left, scale.Y(c.Top + c.Height) - top);
  if ((c.Flags & kAutoSize) && c.Width == 0 && c.Height == 0) widget->adjustSize();
  if (!c.Font.Name.empty()) widget->setFont(MakeFont(c.Font));
  ApplyColours(widget, c);
  if (c.Flags & kHidden) widget->hide();
  return widget;
}

QMenuBar* BuildMenuBar(const FormDef& form, QWidget* window, const FormEvents& events) {
  auto* bar = new QMenuBar(window);
  std::map<std::string, QMenu*> menus;
  auto hasItems = [&form](const std::string& name) {
    for (const MenuDef& m : form.Menus)
      if (m.Parent == name) return true;
    return false;
  };
  for (const MenuDef& m : form.Menus) {
    const QString caption = FromBytes(m.Caption);
    if (m.Parent.empty() && hasItems(m.Name)) {
      menus[m.Name] = bar->addMenu(caption);
      menus[m.Name]->setObjectName(FromBytes(m.Name));
      continue;
    }
    if (m.Caption == "-") {
      if (menus.count(m.Parent)) menus[m.Parent]->addSeparator();
      continue;
    }
    // A top-level item without items of its own (E&xit) is a command on the bar itself.
    QAction* action = m.Parent.empty()        ? bar->addAction(caption)
                      : menus.count(m.Parent) ? menus[m.Parent]->addAction(caption)
                                              : nullptr;
    if (!action) continue;
    action->setObjectName(FromBytes(m.Name));
    const std::string name = m.Name;
    QObject::connect(action, &QAction::triggered, bar, [events, name] {
      if (events.MenuClicked) events.MenuClicked(name);
    });
  }
  return bar;
}

}  // namespace

BuiltForm BuildForm(const FormDef& form, const ScreenScale& scale, const FormEvents& events) {
  BuiltForm built;
  built.Window = new FormWindow(WindowFlagsFor(form));
  Name(built.Window, form.Name);
  built.Window->setWindowTitle(FromBytes(form.Caption));
  if (form.Flags & kAppIcon) built.Window->setWindowIcon(ProgramIcon());

  built.Client = new FormSurface(built.Window);
  if (form.BackColour != kDefaultColour) {
    QPalette palette = built.Client->palette();
    palette.setColor(QPalette::Window, Colour(form.BackColour));
    built.Client->setPalette(palette);
  }
  // The form's font goes to its controls; the menu bar keeps the system's menu font.
  if (!form.Font.Name.empty()) built.Client->setFont(MakeFont(form.Font));

  for (const ControlDef& c : form.Controls) {
    QWidget* parent = built.Client;
    if (!c.Parent.empty()) {
      const auto holder = built.Controls.find(c.Parent);
      if (holder != built.Controls.end()) parent = holder->second;
    }
    if (QWidget* widget = BuildControl(c, parent, scale, events)) built.Controls[c.Name] = widget;
  }
  QPushButton* defaultButton = nullptr;
  QPushButton* cancelButton = nullptr;
  for (const ControlDef& c : form.Controls) {
    const auto widget = built.Controls.find(c.Name);
    if (c.Kind != ControlKind::CommandButton || widget == built.Controls.end()) continue;
    auto* button = qobject_cast<QPushButton*>(widget->second);
    if (!button) continue;
    if ((c.Flags & kDefaultButton) && !defaultButton) {
      defaultButton = button;
      button->setDefault(true);  // drawn as the default, as a dialog's is
    }
    if ((c.Flags & kCancelButton) && !cancelButton) cancelButton = button;
  }
  built.Window->SetDialogButtons(defaultButton, cancelButton);

  const int width = scale.X(form.Width);
  const int height = scale.Y(form.Height);
  int menuHeight = 0;
  if (!form.Menus.empty()) {
    QMenuBar* bar = BuildMenuBar(form, built.Window, events);
    // A bar too narrow for its menus wraps them onto more rows: count them all.
    menuHeight = bar->heightForWidth(width);
    if (menuHeight <= 0) menuHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, width, menuHeight);
  }
  built.Client->setGeometry(0, menuHeight, width, height);
  if (form.Flags & (kFixedSingle | kFixedDialog))
    built.Window->setFixedSize(width, menuHeight + height);
  else
    built.Window->resize(width, menuHeight + height);
  return built;
}

}  // namespace capsmith

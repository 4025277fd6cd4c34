#include "platform/qt/qt_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>

#include "capture/dib.h"
#include "platform/qt/qt_image_dib.h"
#include "platform/qt/x11_window_manager.h"

namespace capsmith {
namespace {

constexpr int kInvalidPictureCode = 481;

QRect ScreenGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The key code a form's table asks for, if this press is that key; 0 otherwise. The
// tables name function keys only (the system's codes 112 for F1 on).
int TableKeyCode(const FormDef& form, const QKeyEvent& key) {
  const int k = key.key();
  if (k < Qt::Key_F1 || k > Qt::Key_F35) return 0;
  const int code = kKeyF1 + (k - Qt::Key_F1);
  for (int wanted : form.KeyDownKeys)
    if (wanted == code) return code;
  return 0;
}

// Shift 1, Ctrl 2, Alt 4.
int ShiftBits(Qt::KeyboardModifiers modifiers) {
  return ((modifiers & Qt::ShiftModifier) ? 1 : 0) | ((modifiers & Qt::ControlModifier) ? 2 : 0) |
         ((modifiers & Qt::AltModifier) ? 4 : 0);
}

}  // namespace

QtWindowSystem::QtWindowSystem(Events& target) : Target_(target), Scale_(ScreenScale::Primary()) {
  qApp->installEventFilter(this);
}

QtWindowSystem::~QtWindowSystem() {
  qApp->removeEventFilter(this);
  for (auto& entry : Forms_) delete entry.second.Window;
}

BuiltForm& QtWindowSystem::Ensure(FormId form) {
  auto found = Forms_.find(form);
  if (found != Forms_.end()) return found->second;
  FormEvents events;
  events.MenuClicked = [this](const std::string& item) { Target_.MenuClick(item); };
  events.ControlClicked = [this, form](const std::string& control) { Target_.ControlClick(form, control); };
  return Forms_.emplace(form, BuildForm(FormTable(form), Scale_, events)).first->second;
}

QWidget* QtWindowSystem::FormWindowOf(FormId form) {
  const auto found = Forms_.find(form);
  return found == Forms_.end() ? nullptr : found->second.Window;
}

QWidget* QtWindowSystem::Control(FormId form, const std::string& name) {
  BuiltForm& built = Ensure(form);
  const auto found = built.Controls.find(name);
  return found == built.Controls.end() ? nullptr : found->second;
}

Twips QtWindowSystem::ScreenSize() {
  const QRect screen = ScreenGeometry();
  return {Scale_.TwipsX(screen.width()), Scale_.TwipsY(screen.height())};
}

QMargins QtWindowSystem::Frame(QWidget* window) {
  // Qt knows the frame of a window that is shown and framed; of one not shown yet the
  // window manager is asked. Without a window manager there is none.
  if (window->isVisible()) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    if (outer != inner)
      return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                      outer.bottom() - inner.bottom());
  }
  return WindowManagerFrame(window);
}

Twips QtWindowSystem::FormSize(FormId form) {
  // The outer size: the window with the frame a window manager puts around it.
  QWidget* window = Ensure(form).Window;
  const QSize size = window->size().grownBy(Frame(window));
  return {Scale_.TwipsX(size.width()), Scale_.TwipsY(size.height())};
}

void QtWindowSystem::Move(FormId form, double left, double top) {
  // A window's position is that of its frame; Qt places the window inside it.
  QWidget* window = Ensure(form).Window;
  const QMargins frame = Frame(window);
  window->move(Scale_.X(left) + frame.left(), Scale_.Y(top) + frame.top());
}

void QtWindowSystem::SetCaption(FormId form, const std::string& caption) {
  Ensure(form).Window->setWindowTitle(FromBytes(caption));
}

void QtWindowSystem::Load(FormId form) { Ensure(form); }

void QtWindowSystem::Show(FormId form) {
  BuiltForm& built = Ensure(form);
  const FormDef& def = FormTable(form);
  if (def.Flags & kMaximisedWhenShown) {
    // Over the whole screen, panels included: set by hand, as there may be no window
    // manager to maximise it.
    const QRect screen = ScreenGeometry();
    built.Window->setGeometry(screen);
    built.Client->setGeometry(0, 0, screen.width(), screen.height());
  }
  built.Window->show();
  built.Window->raise();
  if (!(def.Flags & kBorderless)) built.Window->activateWindow();
}

void QtWindowSystem::Hide(FormId form) {
  if (QWidget* window = FormWindowOf(form)) window->hide();
}

void QtWindowSystem::Unload(FormId form) {
  const auto found = Forms_.find(form);
  if (found == Forms_.end()) return;
  // Often asked from a click on one of its own buttons: deleted once that is over.
  found->second.Window->hide();
  found->second.Window->deleteLater();
  Forms_.erase(found);
}

bool QtWindowSystem::IsLoaded(FormId form) { return Forms_.count(form) != 0; }

void QtWindowSystem::SetState(FormId form, WindowState state) {
  QWidget* window = Ensure(form).Window;
  switch (state) {
    case WindowState::Normal: {
      const bool minimised = window->isMinimized();
      window->showNormal();
      // Qt restores by mapping the window again, but some window managers (mutter) keep a
      // minimised window mapped: they restore one they are asked to activate, as restoring
      // a window activates it on Windows.
      if (minimised) window->activateWindow();
      break;
    }
    case WindowState::Minimized:
      MinimiseWindow(window);
      break;
    case WindowState::Maximized:
      window->showMaximized();
      break;
  }
}

WindowState QtWindowSystem::State(FormId form) {
  const QWidget* window = Ensure(form).Window;
  if (window->isMinimized()) return WindowState::Minimized;
  // A form its table shows over the whole screen is maximised, though placed by hand.
  const bool overScreen = (FormTable(form).Flags & kMaximisedWhenShown) && window->isVisible();
  if (window->isMaximized() || overScreen) return WindowState::Maximized;
  return WindowState::Normal;
}

void QtWindowSystem::Repaint(FormId form) {
  if (QWidget* window = FormWindowOf(form)) window->repaint();
}

void QtWindowSystem::SetText(FormId form, const std::string& control, const std::string& text) {
  QWidget* widget = Control(form, control);
  const QString value = FromBytes(text);
  if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
    box->setPlainText(value);
  else if (auto* line = qobject_cast<QLineEdit*>(widget))
    line->setText(value);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(value);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(value);
  else if (auto* frame = qobject_cast<QGroupBox*>(widget))
    frame->setTitle(value);
}

std::string QtWindowSystem::Text(FormId form, const std::string& control) {
  QWidget* widget = Control(form, control);
  if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return ToBytes(box->toPlainText());
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return ToBytes(line->text());
  if (auto* label = qobject_cast<QLabel*>(widget)) return ToBytes(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ToBytes(button->text());
  if (auto* frame = qobject_cast<QGroupBox*>(widget)) return ToBytes(frame->title());
  return {};
}

bool QtWindowSystem::IsSelected(FormId form, const std::string& control) {
  const auto* option = qobject_cast<QRadioButton*>(Control(form, control));
  return option && option->isChecked();
}

Status QtWindowSystem::SetPicture(FormId form, const std::string& control, const Dib& picture) {
  BuiltForm& built = Ensure(form);
  if (control.empty()) {
    // Only the corner the window can show is converted, not the whole screenshot.
    const QImage corner = DibCornerToQImage(picture, built.Client->width(), built.Client->height());
    if (corner.isNull()) return Status::Failure(kInvalidPictureCode, "Invalid picture");
    built.Client->SetBackground(corner);
    return Status::Success();
  }
  // Only a picture box of the tables shows a picture of its own.
  const ControlDef* def = FindControl(FormTable(form), control);
  if (!def || def->Kind != ControlKind::PictureBox)
    return Status::Failure(kInvalidPictureCode, "Invalid picture");
  auto* box = qobject_cast<QLabel*>(Control(form, control));
  if (!box) return Status::Failure(kInvalidPictureCode, "Invalid picture");
  // The box sits at the top left of its picture, which it draws unscaled: only what the
  // form can show beside the box's corner (the whole screen, for a form shown over it)
  // is converted and kept, not a second screenshot of a gigabyte.
  const QSize room =
      (FormTable(form).Flags & kMaximisedWhenShown) ? ScreenGeometry().size() : built.Client->size();
  const QImage image =
      DibCornerToQImage(picture, std::max(1, room.width() - box->x()), std::max(1, room.height() - box->y()));
  if (image.isNull()) return Status::Failure(kInvalidPictureCode, "Invalid picture");
  box->setPixmap(QPixmap::fromImage(image));
  if (def->Flags & kAutoSize) box->resize(picture.Width(), picture.Height());
  return Status::Success();
}

void QtWindowSystem::ClearPicture(FormId form, const std::string& control) {
  const auto found = Forms_.find(form);
  if (found == Forms_.end()) return;
  if (control.empty()) {
    found->second.Client->SetBackground(QImage());
    return;
  }
  if (auto* box = qobject_cast<QLabel*>(Control(form, control))) box->setPixmap(QPixmap());
}

void QtWindowSystem::Quit() {
  // At once, even from inside a message box's own event loop, or while a picture is
  // written on a thread of its own: what that wrote beside its file goes, and the file
  // stays as it was.
  RemoveUnfinishedFiles();
  std::fflush(nullptr);
  ::_exit(0);
}

bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key == LastKey_ && key->timestamp() == LastKeyTime_) return false;
  const QWidget* window = static_cast<QWidget*>(watched)->window();
  for (const auto& [id, built] : Forms_) {
    if (built.Window != window) continue;
    const FormDef& def = FormTable(id);
    const int code = (def.Flags & kKeyPreview) ? TableKeyCode(def, *key) : 0;
    if (code != 0) {
      LastKey_ = key;
      LastKeyTime_ = key->timestamp();
      Target_.KeyDown(id, code, ShiftBits(key->modifiers()));
    }
    break;
  }
  return false;  // the focused control still gets the key
}

}  // namespace capsmith

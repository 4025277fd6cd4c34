#pragma once
// The forms as Qt windows, addressed by form and control name.
#include <QMargins>
#include <QObject>
#include <map>
#include <string>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_forms.h"
#include "platform/window_system.h"

class QKeyEvent;

namespace capsmith {

class QtWindowSystem : public QObject, public WindowSystem {
 public:
  // Its menus, buttons and previewed keys go to target.
  explicit QtWindowSystem(Events& target);
  ~QtWindowSystem() override;

  Twips ScreenSize() override;
  Twips FormSize(FormId form) override;
  void Move(FormId form, double left, double top) override;
  void SetCaption(FormId form, const std::string& caption) override;
  void Load(FormId form) override;
  void Show(FormId form) override;
  void Hide(FormId form) override;
  void Unload(FormId form) override;
  bool IsLoaded(FormId form) override;
  void SetState(FormId form, WindowState state) override;
  WindowState State(FormId form) override;
  void Repaint(FormId form) override;
  void SetText(FormId form, const std::string& control, const std::string& text) override;
  std::string Text(FormId form, const std::string& control) override;
  bool IsSelected(FormId form, const std::string& control) override;
  Status SetPicture(FormId form, const std::string& control, const Dib& picture) override;
  void ClearPicture(FormId form, const std::string& control) override;
  [[noreturn]] void Quit() override;

  // The top-level window of a loaded form; nullptr when it is not loaded.
  QWidget* FormWindowOf(FormId form);

 protected:
  // Key preview: a form whose table asks for it sees key presses before its controls.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BuiltForm& Ensure(FormId form);  // referring to a form loads it
  QWidget* Control(FormId form, const std::string& name);
  // The frame around a form's window (none without a window manager).
  QMargins Frame(QWidget* window);

  Events& Target_;  // not owned
  ScreenScale Scale_;
  std::map<FormId, BuiltForm> Forms_;
  // The key press handled last: a press the focused control ignores travels on to its
  // parents as the same event, and must reach the form once.
  const QKeyEvent* LastKey_ = nullptr;
  quint64 LastKeyTime_ = 0;
};

}  // namespace capsmith

// The Linux program's windows held to the contract of the WindowSystem interface, on the
// X server the X11 tests run on (no window manager): each control is found among the
// widgets by its table name, which is its object name.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "contract/contract_support.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_windows.h"

namespace capsmith::contract {

class QtWindows {
 public:
  static const char* Name() { return "Qt"; }
  QtWindows() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!QApplication::instance()) App_ = std::make_unique<QApplication>(Argc_, Argv_);
    Windows_ = std::make_unique<QtWindowSystem>(Target_);
  }
  ~QtWindows() {
    Windows_.reset();
    QCoreApplication::processEvents();
    App_.reset();
  }
  bool Ready() const { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
  WindowSystem& Windows() { return *Windows_; }
  bool Visible(FormId form) {
    QWidget* window = Windows_->FormWindowOf(form);
    return window && window->isVisible();
  }
  std::string Title(FormId form) {
    QWidget* window = Windows_->FormWindowOf(form);
    return window ? ToBytes(window->windowTitle()) : std::string();
  }
  bool HasControl(FormId form, const std::string& name) { return Find(form, name) != nullptr; }
  std::optional<PixelRect> Placement(FormId form, const std::string& name) {
    QWidget* control = Find(form, name);
    if (!control) return std::nullopt;
    // The client area is the control's ancestor that lies on the window itself.
    QWidget* client = control;
    while (client->parentWidget() && client->parentWidget() != Windows_->FormWindowOf(form))
      client = client->parentWidget();
    const QPoint at = control->mapTo(client, QPoint(0, 0));
    return PixelRect{at.x(), at.y(), control->width(), control->height()};
  }
  double Dpi() const { return ScreenScale::Primary().DpiX; }
  std::optional<PixelPoint> Position(FormId form) {
    QWidget* window = Windows_->FormWindowOf(form);
    if (!window) return std::nullopt;
    const QPoint at = window->frameGeometry().topLeft();
    return PixelPoint{at.x(), at.y()};
  }
  void Click(FormId form, const std::string& name) {
    if (auto* button = qobject_cast<QAbstractButton*>(Find(form, name))) button->click();
  }
  std::string NonAscii() const { return "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x8B"; }
  void Settle() {
    QCoreApplication::processEvents();
    ::usleep(5000);
  }

 private:
  QWidget* Find(FormId form, const std::string& name) {
    QWidget* window = Windows_->FormWindowOf(form);
    if (!window || name.empty()) return nullptr;
    return window->findChild<QWidget*>(FromBytes(name));
  }

  static inline int Argc_ = 1;
  static inline char Name_[] = "capsmith_x11_tests";
  static inline char* Argv_[] = {Name_, nullptr};
  std::unique_ptr<QApplication> App_;
  EventTarget Target_;  // connected to nothing: events are dropped
  std::unique_ptr<QtWindowSystem> Windows_;
};

}  // namespace capsmith::contract

using WindowSystemImplementations = capsmith::contract::Implementations<capsmith::contract::QtWindows>;
#include "contract/window_system_contract.h"

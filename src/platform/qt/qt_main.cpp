// The Linux program: the core on Qt 6 Widgets, with the Wayland data-control clipboard where
// the compositor offers it and the X11 clipboard otherwise.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <malloc.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>

#include "app/app_state.h"
#include "app/application.h"
#include "app/identity.h"
#include "platform/qt/qt_aside.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/x11_clipboard.h"
#ifdef CAPSMITH_HAVE_WAYLAND
#include "platform/qt/wayland_clipboard.h"
#endif

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool XDisplayAnswers() {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  const bool ok = !xcb_connection_has_error(conn);
  xcb_disconnect(conn);
  return ok;
}

// Whether Qt could put a window on the Wayland compositor itself (qt6-wayland installed).
bool QtHasWaylandPlatform() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  return !platforms.entryList({QStringLiteral("*wayland*")}, QDir::Files).isEmpty();
}

constexpr const char* kNoClipboard =
    "There is no clipboard to watch: neither an X display (DISPLAY) nor a Wayland compositor "
    "offering data-control (WAYLAND_DISPLAY) could be reached. Start the program inside an X11 "
    "or Wayland desktop session.";
constexpr const char* kNoWindow =
    "There is no X display (DISPLAY) to show the window on, and Qt's Wayland platform "
    "(the package qt6-wayland) is not installed. Start the program where XWayland runs, or "
    "install qt6-wayland.";

// Says why the program cannot run, on standard error and, where there is a QApplication,
// in a message box.
int CannotRun(const char* why, bool box) {
  std::fprintf(stderr, "xcapt32: %s\n", why);
  if (box) {
    capsmith::AppState identity;
    capsmith::SetAppIdentity(identity);
    QMessageBox message(QMessageBox::Critical, QString::fromStdString(identity.AppTitle),
                        QString::fromUtf8(why), QMessageBox::Ok);
    message.setWindowIcon(capsmith::ProgramIcon());
    message.exec();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace capsmith;
  // A picture's pieces (its transfer, its rows, the screen-sized images of a print) go
  // back to the system when freed, not into a heap that keeps them: glibc would raise its
  // threshold for that with each big block freed, up to 32 MiB.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // The window goes to the X display where there is one (XWayland on a Wayland desktop),
  // unless the user chose otherwise: installing Qt's Wayland platform then changes nothing.
  const bool haveX = XDisplayAnswers();
  if (haveX && !Set("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (!haveX && !Set("QT_QPA_PLATFORM")) {
    // Only Wayland is left for the window, if Qt can reach it at all.
    if (!Set("WAYLAND_DISPLAY")) return CannotRun(kNoClipboard, false);
    if (!QtHasWaylandPlatform()) {
#ifdef CAPSMITH_HAVE_WAYLAND
      if (WaylandClipboard::Connect()) return CannotRun(kNoWindow, false);
#endif
      return CannotRun(kNoClipboard, false);
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
  }

  QApplication qtApp(argc, argv);
  // The window stays up until E&xit, whatever is closed.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ProgramIcon());

  // Data-control tells every copy, whether or not one of our windows has the focus; the X11
  // selection on XWayland sees only what the compositor passes on (on some, only while an
  // X11 window has the focus).
  std::unique_ptr<Clipboard> clip;
#ifdef CAPSMITH_HAVE_WAYLAND
  clip = WaylandClipboard::Connect();
#endif
  if (!clip && haveX) clip = MakeX11Clipboard();
  if (!clip) return CannotRun(kNoClipboard, true);

  QtEventTarget target;
  auto platform = std::make_unique<Platform>();
  auto windows = std::make_unique<QtWindowSystem>(target);
  platform->Print = MakeQtPrinter(*windows);
  platform->Windows = std::move(windows);
  platform->Clip = std::move(clip);
  platform->Files = MakeQtFileSystem();
  platform->Dialogs = MakeQtFileDialog();
  platform->Messages = MakeQtMessageBoxes();
  platform->Clock = MakeQtTimers(target);
  platform->Help = MakeQtHelpEngine();
  platform->Aside = MakeQtBackground();
  platform->ProgramDirectory = ProgramDirectory();
  platform->PathSeparator = '/';

  Application app(std::move(platform));
  target.App = &app;
  app.Form_Load();
  return qtApp.exec();
}

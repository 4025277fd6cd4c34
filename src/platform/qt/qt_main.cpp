// The Linux program: the core on Qt 6 Widgets, with the Wayland data-control clipboard where
// the compositor offers it and the X11 clipboard otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <malloc.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSocketNotifier>

#include "app/application.h"
#include "identity/program_identity.h"
#include "platform/qt/qt_aside.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_command_line.h"
#include "platform/qt/qt_data_folder.h"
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
    QMessageBox message(QMessageBox::Critical, QString::fromUtf8(capsmith::kAppTitle), QString::fromUtf8(why),
                        QMessageBox::Ok);
    message.setWindowIcon(capsmith::ProgramIcon());
    message.exec();
  }
  return 1;
}

void ToStandardError(const std::string& line) {
  std::fprintf(stderr, "xcapt32: %s\n", line.c_str());
  std::fflush(stderr);
}

// The signals that end the program (kill, the terminal, the session's end) are handled on
// the user-interface thread: the handler only writes the signal's number into a pipe.
int SignalPipe[2] = {-1, -1};

void OnEndingSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (::write(SignalPipe[1], &number, 1) < 0) {
    // Full: one is already waiting to be handled.
  }
  errno = saved;
}

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// When a signal ends the program, or Qt ends it because the display went away, what no
// text file took is on disk already (it is kept from the moment the text file refused
// it); the user is told where.
class EndingWatch {
 public:
  explicit EndingWatch(capsmith::Events& program) {
    Current = &program;
    std::atexit([] {
      if (Current) Current->SystemEnding("the program is ending");
    });
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    Notifier_ = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(Notifier_.get(), &QSocketNotifier::activated, [] {
      unsigned char number = 0;
      if (::read(SignalPipe[0], &number, 1) != 1) return;
      const int signal = number;
      if (Current) Current->SystemEnding(std::string("ended by SIG") + sigabbrev_np(signal));
      Current = nullptr;
      // As the signal would have ended it, so that whoever sent it sees that.
      std::fflush(nullptr);
      std::signal(signal, SIG_DFL);
      std::raise(signal);
      ::_exit(128 + signal);
    });
    for (int signal : kEndingSignals) {
      struct sigaction action {};
      action.sa_handler = OnEndingSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(signal, &action, nullptr);
    }
  }
  EndingWatch(const EndingWatch&) = delete;
  EndingWatch& operator=(const EndingWatch&) = delete;
  ~EndingWatch() { Current = nullptr; }

 private:
  static inline capsmith::Events* Current = nullptr;  // not owned
  std::unique_ptr<QSocketNotifier> Notifier_;
};

// Where the program keeps its files and finds its help: beside itself in the portable
// layout; installed for the whole system, in the user's data folder, with the help where
// the package put it (CAPSMITH_INSTALLED_HELP_DIR, relative to the program's folder).
struct Layout {
  std::string Files;  // empty when it cannot be told
  std::string Help;   // empty: beside the files
  capsmith::UsageFacts Facts;
};

Layout ProgramLayout() {
  using namespace capsmith;
  Layout layout;
#ifdef CAPSMITH_INSTALLED_HELP_DIR
  layout.Files = DataFolder(std::getenv("XDG_DATA_HOME"), HomeFolder().c_str());
  layout.Help = JoinPath(ProgramDirectory(), CAPSMITH_INSTALLED_HELP_DIR);
  layout.Facts = InstalledFacts(layout.Files);
#else
  layout.Files = ProgramDirectory();
  layout.Facts = PortableFacts(layout.Files);
#endif
  return layout;
}

// The folder for the files is made when missing. One that cannot be made leaves the program
// running on its built-in names, as a read-only folder does: the first capture says so.
bool PrepareFiles(const Layout& layout) {
  if (layout.Files.empty()) {
    std::fprintf(stderr,
                 "xcapt32: there is no folder to keep the files in: set HOME (or XDG_DATA_HOME) to an "
                 "absolute path.\n");
    return false;
  }
#ifdef CAPSMITH_INSTALLED_HELP_DIR
  const std::string failure = capsmith::MakeFolder(layout.Files);
  if (!failure.empty()) std::fprintf(stderr, "xcapt32: %s\n", failure.c_str());
#endif
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace capsmith;
  // A picture's pieces (its transfer, its rows, the screen-sized images of a print) go
  // back to the system when freed, not into a heap that keeps them: glibc would raise its
  // threshold for that with each big block freed, up to 32 MiB.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // Before any display or clipboard is touched: --help and --version only print.
  const Layout layout = ProgramLayout();
  const int answered = AnswerCommandLine(ReadCommandLine(argc, argv), layout.Facts, stdout, stderr);
  if (answered >= 0) return answered;
  if (!PrepareFiles(layout)) return 1;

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

  // The windows and timers deliver their events here, to the program once it exists.
  EventTarget target;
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
  platform->ProgramDirectory = layout.Files;
  platform->HelpDirectory = layout.Help;
  platform->PathSeparator = '/';
  platform->DataDirectory = UserDataDirectory();
  platform->TempDirectory = UserTempDirectory();
  platform->ToStandardError = ToStandardError;

  Application app(std::move(platform));
  target.Connect(&app);
  EndingWatch ending(target);
  app.Form_Load();
  return qtApp.exec();
}

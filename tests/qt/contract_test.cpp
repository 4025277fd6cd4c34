// The Linux program's platform held to the contracts of the platform interfaces: the
// POSIX file system in a directory of its own, the X11 clipboard against xclip as the
// other program (on the display the X11 clipboard tests start), the Qt timers.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/dib.h"
#include "contract/contract_support.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/x11_clipboard.h"

extern char** environ;

namespace capsmith::contract {

class PosixFiles {
 public:
  static const char* Name() { return "Posix"; }
  PosixFiles() : Files_(MakeQtFileSystem()) {
    char pattern[] = "/tmp/capsmith-contract.XXXXXX";
    if (::mkdtemp(pattern)) Dir_ = pattern;
  }
  ~PosixFiles() {
    FailWritesPartWay(false);
    if (!Dir_.empty()) std::system(("chmod -R u+w '" + Dir_ + "'; rm -rf '" + Dir_ + "'").c_str());
  }
  bool Ready() const { return !Dir_.empty(); }
  FileSystem& Files() { return *Files_; }
  std::string Path(const std::string& name) const { return Dir_ + "/" + name; }
  std::string MissingDirectoryPath() const { return Path("no such dir/file.ini"); }
  void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::optional<std::string> Read(const std::string& path) const {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = ::opendir(Dir_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  // As ls shows it: r--r--r--. The tests run as root, who may write it all the same.
  void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }
  void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0755); }
  std::size_t LongestName() const { return static_cast<std::size_t>(::pathconf(Dir_.c_str(), _PC_NAME_MAX)); }
  // Files may not grow past 64 bytes: a longer write stops part-way with EFBIG.
  bool FailWritesPartWay(bool on) {
    if (on && !Limited_) {
      ::getrlimit(RLIMIT_FSIZE, &Saved_);
      OldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = Saved_;
      limit.rlim_cur = 64;
      Limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      return Limited_;
    }
    if (!on && Limited_) {
      ::setrlimit(RLIMIT_FSIZE, &Saved_);
      ::signal(SIGXFSZ, OldHandler_);
      Limited_ = false;
    }
    return true;
  }

 private:
  std::unique_ptr<FileSystem> Files_;
  std::string Dir_;
  rlimit Saved_{};
  sighandler_t OldHandler_ = SIG_DFL;
  bool Limited_ = false;
};

// Another program on the display: xclip processes that own what they were given until
// someone else takes the selection.
class X11Clip {
 public:
  static const char* Name() { return "X11"; }
  X11Clip() {
    Conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Conn_)) return;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(Conn_, xcb_intern_atom(Conn_, 0, 9, "CLIPBOARD"), nullptr);
    if (atom) Clipboard_ = atom->atom;
    std::free(atom);
    // A clipboard nobody owns, before the one under test first looks.
    xcb_set_selection_owner(Conn_, XCB_NONE, Clipboard_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(Conn_, xcb_get_input_focus(Conn_), nullptr));
    Clip_ = std::make_unique<X11Clipboard>();
  }
  ~X11Clip() {
    Clip_.reset();
    for (pid_t pid : Pids_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    for (const std::string& file : Files_) ::unlink(file.c_str());
    if (Conn_) xcb_disconnect(Conn_);
  }
  bool Ready() const { return Clip_ && Clip_->Connected() && Clipboard_ != XCB_NONE; }
  Clipboard& Clip() { return *Clip_; }
  void PutText(const std::string& text) { Own("UTF8_STRING", text); }
  void PutPicture(const std::string& packedDib) {
    const auto dib = Dib::FromPacked(packedDib);
    Own("image/bmp", dib ? BmpFileHeader(*dib) + packedDib : packedDib);
  }
  void PutOther() { Own("text/uri-list", "file:///tmp/somewhere.txt\n"); }
  void Settle() { ::usleep(5000); }
  std::optional<std::string> TextSeenByOthers() {
    if (Owner() == XCB_NONE) return std::nullopt;
    FILE* out = ::popen("xclip -selection clipboard -o 2>/dev/null", "r");
    if (!out) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    if (::pclose(out) != 0) return std::nullopt;
    return text;
  }
  bool EmptyForOthers() { return Owner() == XCB_NONE; }

 private:
  xcb_window_t Owner() {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(Conn_, xcb_get_selection_owner(Conn_, Clipboard_), nullptr);
    const xcb_window_t owner = r ? r->owner : XCB_NONE;
    std::free(r);
    return owner;
  }

  // Starts an xclip that owns bytes as target, and waits until the selection is its.
  void Own(const char* target, const std::string& bytes) {
    char path[] = "/tmp/capsmith-contract-clip.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return;
    ::close(fd);
    std::ofstream(path, std::ios::binary) << bytes;
    Files_.push_back(path);
    const xcb_window_t before = Owner();
    std::vector<std::string> args = {"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ) == 0) Pids_.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 1000 && pid > 0; ++i) {
      const xcb_window_t owner = Owner();
      if (owner != XCB_NONE && owner != before) break;
      ::usleep(5000);
    }
  }

  xcb_connection_t* Conn_ = nullptr;
  xcb_atom_t Clipboard_ = XCB_NONE;
  std::unique_ptr<X11Clipboard> Clip_;
  std::vector<pid_t> Pids_;
  std::vector<std::string> Files_;
};

// The timers need an event loop of their thread to exist; one is made for the test
// where there is none.
class QtClock {
 public:
  static const char* Name() { return "Qt"; }
  QtClock() {
    if (!QCoreApplication::instance()) App_ = std::make_unique<QCoreApplication>(Argc_, Argv_);
    Clock_ = MakeQtTimers(Target_);
  }
  ~QtClock() {
    Clock_.reset();
    App_.reset();
  }
  bool Ready() const { return Clock_ != nullptr; }
  Timers& Clock() { return *Clock_; }

 private:
  static inline int Argc_ = 1;
  static inline char Name_[] = "contract_test";
  static inline char* Argv_[] = {Name_, nullptr};
  std::unique_ptr<QCoreApplication> App_;
  QtEventTarget Target_;
  std::unique_ptr<Timers> Clock_;
};

}  // namespace capsmith::contract

using FileSystemImplementations = capsmith::contract::Implementations<capsmith::contract::PosixFiles>;
using ClipboardImplementations = capsmith::contract::Implementations<capsmith::contract::X11Clip>;
using TimersImplementations = capsmith::contract::Implementations<capsmith::contract::QtClock>;
#include "contract/clipboard_contract.h"
#include "contract/file_system_contract.h"
#include "contract/timers_contract.h"

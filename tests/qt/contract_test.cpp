// The Linux program's platform held to the contracts of the platform interfaces that need
// no display: the POSIX file system in a directory of its own, the Qt timers. (The X11
// clipboard's is x11_contract_test.cpp, on an X server of its own.)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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

#include "contract/contract_support.h"
#include "platform/qt/qt_backend.h"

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
  void Connect(Events* program) { Target_.Connect(program); }
  void Pass(int ms) {
    QElapsedTimer passed;
    passed.start();
    while (passed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }

 private:
  static inline int Argc_ = 1;
  static inline char Name_[] = "contract_test";
  static inline char* Argv_[] = {Name_, nullptr};
  std::unique_ptr<QCoreApplication> App_;
  EventTarget Target_;
  std::unique_ptr<Timers> Clock_;
};

}  // namespace capsmith::contract

using FileSystemImplementations = capsmith::contract::Implementations<capsmith::contract::PosixFiles>;
using TimersImplementations = capsmith::contract::Implementations<capsmith::contract::QtClock>;
#include "contract/file_system_contract.h"
#include "contract/timers_contract.h"

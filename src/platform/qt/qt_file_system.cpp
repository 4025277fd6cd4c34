// Files through POSIX calls: paths are the core's bytes as they stand, and every
// failure carries errno and strerror's text (or a text of its own where errno has none).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

// What reading past a file's end reports; there is no errno for it.
constexpr int kPastEndCode = 62;

Status Errno(int code) { return Status::Failure(code, std::strerror(code)); }
Status LastError() { return Errno(errno); }

// A FIFO, a device or a socket where a file should be.
Status NotRegularFile() { return Status::Failure(EINVAL, "Not a regular file"); }

// Anything but a regular file is refused; a directory says so in its own words.
Status RefuseUnlessRegular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return Status::Success();
  return S_ISDIR(info.st_mode) ? Errno(EISDIR) : NotRegularFile();
}

// A file is read-only when it has no write bit at all (root would write it anyway) or
// when this process may not write it.
Status RefuseIfReadOnly(const std::string& path, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return Errno(EACCES);
  if (::access(path.c_str(), W_OK) != 0) return LastError();
  return Status::Success();
}

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return Errno(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::Success();
}

Status CloseFd(int fd) {
  // On Linux the descriptor is gone even when close() is interrupted.
  if (::close(fd) != 0 && errno != EINTR) return LastError();
  return Status::Success();
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

// Makes a new directory entry durable. File systems that cannot sync a directory say
// EINVAL; their entries are as safe as they get.
Status SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  Status synced;
  if (::fsync(fd) != 0 && errno != EINVAL) synced = LastError();
  ::close(fd);
  return synced;
}

// Opens without blocking, whatever path names (a FIFO without a writer or reader would
// block a plain open), and keeps the descriptor only if it is a regular file.
int OpenRegular(const std::string& path, int flags, mode_t mode, Status& failure) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    // A FIFO nobody reads refuses a writer this way.
    failure = errno == ENXIO ? NotRegularFile() : LastError();
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = LastError();
  } else {
    failure = RefuseUnlessRegular(info);
  }
  if (!failure.Ok()) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// What open(..., 0666) would give a new file. Linux tells the umask in /proc; setting
// it to read it back would briefly change it for the program's other threads.
mode_t NewFileMode() {
  mode_t mask = 022;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        known = true;
        break;
      }
    std::fclose(status);
  }
  if (!known) {
    mask = ::umask(0);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

// A short name of our own beside the target: any name the system allows must be
// replaceable, so the temporary one is not derived from it.
std::string TemporaryName(const std::string& dir) {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  char name[32];
  std::snprintf(name, sizeof name, ".xcapt32-%012llx", static_cast<unsigned long long>(random() >> 16));
  return (dir == "/" ? std::string() : dir) + "/" + name;
}

// The named temporaries of replacements under way (only where the file system has no
// O_TMPFILE), for a program ended in the middle of one: a picture is written on a thread
// of its own while E&xit may be chosen.
std::mutex UnfinishedLock;
std::vector<std::string>& Unfinished() {
  static std::vector<std::string> names;
  return names;
}

void NoteUnfinished(const std::string& temp) {
  const std::lock_guard<std::mutex> lock(UnfinishedLock);
  Unfinished().push_back(temp);
}

void ForgetUnfinished(const std::string& temp) {
  const std::lock_guard<std::mutex> lock(UnfinishedLock);
  std::vector<std::string>& names = Unfinished();
  const auto found = std::find(names.begin(), names.end(), temp);
  if (found != names.end()) names.erase(found);
}

class AppendFile : public OpenFile {
 public:
  // dirToSync: the directory of a file this open created, synced after the first write.
  AppendFile(int fd, std::string dirToSync) : Fd_(fd), DirToSync_(std::move(dirToSync)) {}
  ~AppendFile() override {
    if (Fd_ >= 0) ::close(Fd_);
  }

  Status Write(std::string_view bytes) override { return WritePieces({bytes}); }

  Status WritePieces(const std::vector<std::string_view>& pieces) override {
    if (Fd_ < 0) return Errno(EBADF);
    struct stat before {};
    const bool measured = ::fstat(Fd_, &before) == 0;
    Status written;
    for (std::string_view piece : pieces) {
      written = WriteAll(Fd_, piece);
      if (!written.Ok()) break;
    }
    // On disk before the clipboard lets go of its only other copy.
    if (written.Ok() && ::fdatasync(Fd_) != 0) written = LastError();
    if (written.Ok() && !DirToSync_.empty()) {
      written = SyncDirectory(DirToSync_);
      if (written.Ok()) DirToSync_.clear();
    }
    // A write that fails part-way is taken back, so the file never holds half a block.
    if (!written.Ok() && measured && ::ftruncate(Fd_, before.st_size) != 0) {
      // Nothing more can be done: the failure reported is the write's.
    }
    return written;
  }

  Status Close() override {
    if (Fd_ < 0) return Errno(EBADF);
    const int fd = Fd_;
    Fd_ = -1;
    return CloseFd(fd);
  }

 private:
  int Fd_;
  std::string DirToSync_;
};

// A new version of a file, written beside it and renamed over it on Close, so that the
// old one stays whole until the new one is complete on disk. Where the file system has
// O_TMPFILE the new version has no name until then, so a process killed meanwhile leaves
// nothing; elsewhere it has a short temporary one.
class ReplaceFile : public OpenFile {
 public:
  ReplaceFile(std::string target, std::string dir, std::string temp, int fd)
      : Target_(std::move(target)), Dir_(std::move(dir)), Temp_(std::move(temp)), Fd_(fd) {
    if (!Temp_.empty()) NoteUnfinished(Temp_);
  }
  ~ReplaceFile() override { Discard(); }

  Status Write(std::string_view bytes) override {
    if (Fd_ < 0) return Errno(EBADF);
    if (!Failure_.Ok()) return Failure_;
    Failure_ = WriteAll(Fd_, bytes);
    return Failure_;
  }

  Status Close() override {
    if (Fd_ < 0) return Errno(EBADF);
    Status status = Failure_;
    if (status.Ok() && ::fdatasync(Fd_) != 0) status = LastError();
    if (status.Ok() && Temp_.empty()) status = GiveName();
    if (status.Ok() && ::rename(Temp_.c_str(), Target_.c_str()) != 0) status = LastError();
    if (!status.Ok()) {
      Discard();
      return status;
    }
    const int fd = Fd_;
    Fd_ = -1;
    ForgetUnfinished(Temp_);
    Temp_.clear();
    status = CloseFd(fd);
    // The new entry is durable too: the old file's, or none at all, would come back.
    if (status.Ok()) status = SyncDirectory(Dir_);
    return status;
  }

 private:
  // Links the nameless file under a temporary name, to be renamed over the target.
  Status GiveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(Fd_);
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string temp = TemporaryName(Dir_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          (errno == ENOENT && ::linkat(Fd_, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)) {
        Temp_ = std::move(temp);
        NoteUnfinished(Temp_);
        return Status::Success();
      }
      if (errno != EEXIST) return LastError();
    }
    return Errno(EEXIST);
  }

  void Discard() {
    if (Fd_ < 0) return;
    ::close(Fd_);
    Fd_ = -1;
    if (!Temp_.empty()) {
      ::unlink(Temp_.c_str());
      ForgetUnfinished(Temp_);
    }
    Temp_.clear();
  }

  std::string Target_;
  std::string Dir_;
  std::string Temp_;  // empty while the file has no name
  int Fd_;
  Status Failure_;
};

class PosixFileSystem : public FileSystem {
 public:
  Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    file.reset();
    if (path.empty()) return Errno(ENOENT);
    // Looked at first, so that a device is not even opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      if (Status s = RefuseUnlessRegular(info); !s.Ok()) return s;
      if (Status s = RefuseIfReadOnly(path, info); !s.Ok()) return s;
    }
    Status failure;
    bool created = false;
    int fd = OpenRegular(path, O_WRONLY | O_APPEND, 0, failure);
    if (fd < 0 && failure.Code == ENOENT) {
      fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666, failure);
      created = fd >= 0;
      // Made meanwhile, or a link to a file still to be made.
      if (fd < 0 && failure.Code == EEXIST)
        fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, 0666, failure);
    }
    if (fd < 0) return failure;
    file = std::make_unique<AppendFile>(fd, created ? DirectoryOf(path) : std::string());
    return Status::Success();
  }

  Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    file.reset();
    if (path.empty()) return Errno(ENOENT);
    // Through a symbolic link the file it names is replaced, not the link.
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
      if (Status s = RefuseUnlessRegular(old); !s.Ok()) return s;
      if (Status s = RefuseIfReadOnly(target, old); !s.Ok()) return s;
    }
    const std::string dir = DirectoryOf(target);
    std::string temp;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a file system without O_TMPFILE gets a named temporary file.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return LastError();
      temp = (dir == "/" ? std::string() : dir) + "/.xcapt32-XXXXXX";
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
      if (fd < 0) return LastError();
      if (!exists && ::fchmod(fd, NewFileMode()) != 0) {
        // Some file systems have no modes; the content matters more.
      }
    }
    if (exists) {
      // The same owner where we may give it, and then the old file's mode (a change of
      // owner clears the set-id bits).
      if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
          ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not permitted: the file is ours from now on, as a copy would be.
      }
      if (::fchmod(fd, old.st_mode & 07777) != 0) {
        // Some file systems have no modes; the content matters more.
      }
    }
    file = std::make_unique<ReplaceFile>(std::move(target), dir, std::move(temp), fd);
    return Status::Success();
  }

  Status ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) override {
    bytes.clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastError();
    if (Status s = RefuseUnlessRegular(info); !s.Ok()) return s;
    Status failure;
    const int fd = OpenRegular(path, O_RDONLY, 0, failure);
    if (fd < 0) return failure;
    char buffer[65536];
    while (bytes.size() < maxBytes) {
      const std::size_t want = std::min(sizeof buffer, maxBytes - bytes.size());
      const ssize_t n = ::read(fd, buffer, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        const Status failed = LastError();
        ::close(fd);
        bytes.clear();
        return failed;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return CloseFd(fd);
  }

  Status FileLength(const std::string& path, std::uint64_t& length) override {
    length = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastError();
    if (Status s = RefuseUnlessRegular(info); !s.Ok()) return s;
    length = static_cast<std::uint64_t>(info.st_size);
    return Status::Success();
  }

  Status Delete(const std::string& path) override {
    // A link is removed, not what it names; a file only if it could be written.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return LastError();
    if (!S_ISLNK(info.st_mode)) {
      if (Status s = RefuseUnlessRegular(info); !s.Ok()) return s;
      if (Status s = RefuseIfReadOnly(path, info); !s.Ok()) return s;
    }
    if (::unlink(path.c_str()) != 0) return LastError();
    return Status::Success();
  }

  bool IsMissing(const Status& failure) const override { return failure.Code == ENOENT; }

  Status NotOpenFailure() const override { return Errno(EBADF); }
  Status EndOfFileFailure() const override { return Status::Failure(kPastEndCode, "Input past end of file"); }
};

}  // namespace

std::unique_ptr<FileSystem> MakeQtFileSystem() { return std::make_unique<PosixFileSystem>(); }

void RemoveUnfinishedFiles() {
  const std::lock_guard<std::mutex> lock(UnfinishedLock);
  for (const std::string& temp : Unfinished()) ::unlink(temp.c_str());
  Unfinished().clear();
}

std::string ProgramDirectory() {
  // The running file's path as the kernel has it, bytes and all: Qt's QString would
  // lose a name that is not valid UTF-8.
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length > 0 && static_cast<std::size_t>(length) < path.size()) {
    path.resize(static_cast<std::size_t>(length));
    return DirectoryOf(path);
  }
  return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

}  // namespace capsmith

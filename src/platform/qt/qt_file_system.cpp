// Files through POSIX calls: paths are the core's bytes as they stand, and every
// failure carries errno and strerror's text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

// What reading past a file's end reports; there is no errno for it.
constexpr int kPastEndCode = 62;

Status Errno(int code) { return Status::Failure(code, std::strerror(code)); }
Status LastError() { return Errno(errno); }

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

class AppendFile : public OpenFile {
 public:
  explicit AppendFile(int fd) : Fd_(fd) {}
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
};

// A new version of a file, written beside it and renamed over it on Close, so that
// the old one stays whole until the new one is complete on disk. Only an old file is
// worth the wait for the disk: a new one, like every text append, is left to the
// system's own write-back.
class ReplaceFile : public OpenFile {
 public:
  ReplaceFile(std::string target, std::string temp, int fd, bool replacesOld)
      : Target_(std::move(target)), Temp_(std::move(temp)), Fd_(fd), ReplacesOld_(replacesOld) {}
  ~ReplaceFile() override { Discard(); }

  Status Write(std::string_view bytes) override {
    if (Fd_ < 0) return Errno(EBADF);
    if (!Failure_.Ok()) return Failure_;
    Failure_ = WriteAll(Fd_, bytes);
    return Failure_;
  }

  Status Close() override {
    if (Fd_ < 0) return Errno(EBADF);
    if (!Failure_.Ok()) {
      Discard();
      return Failure_;
    }
    if (ReplacesOld_ && ::fsync(Fd_) != 0) {
      const Status failed = LastError();
      Discard();
      return failed;
    }
    const int fd = Fd_;
    Fd_ = -1;
    Status closed = CloseFd(fd);
    if (closed.Ok() && ::rename(Temp_.c_str(), Target_.c_str()) != 0) closed = LastError();
    if (!closed.Ok()) ::unlink(Temp_.c_str());
    return closed;
  }

 private:
  void Discard() {
    if (Fd_ < 0) return;
    ::close(Fd_);
    Fd_ = -1;
    ::unlink(Temp_.c_str());
  }

  std::string Target_;
  std::string Temp_;
  int Fd_;
  bool ReplacesOld_;
  Status Failure_;
};

class PosixFileSystem : public FileSystem {
 public:
  Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    file.reset();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    file = std::make_unique<AppendFile>(fd);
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
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return LastError();
    // mkstemp makes the file private; give it the old file's mode, or a new file's.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    const mode_t mode = exists ? (old.st_mode & 07777) : NewFileMode();
    if (::fchmod(fd, mode) != 0) {
      // Some file systems have no modes; the content matters more.
    }
    file = std::make_unique<ReplaceFile>(std::move(target), std::move(temp), fd, exists);
    return Status::Success();
  }

  Status ReadWhole(const std::string& path, std::string& bytes) override {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
    length = static_cast<std::uint64_t>(info.st_size);
    return Status::Success();
  }

  Status Delete(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return LastError();
    return Status::Success();
  }

  Status NotOpenFailure() const override { return Errno(EBADF); }
  Status EndOfFileFailure() const override { return Status::Failure(kPastEndCode, "Input past end of file"); }
};

}  // namespace

std::unique_ptr<FileSystem> MakeQtFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace capsmith

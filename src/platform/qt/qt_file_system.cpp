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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

// What reading past a file's end reports; there is no errno for it.
constexpr int kPastEndCode = 62;
// As many links on one path as the kernel follows.
constexpr int kMaxLinks = 40;

Status Errno(int code) { return Status::Failure(code, std::strerror(code)); }
Status LastError() { return Errno(errno); }

// A FIFO, a device or a socket where a file should be.
Status NotRegularFile() { return Status::Failure(EINVAL, "Not a regular file"); }

// A link that someone else may have planted, and one that names nothing.
Status ForeignLink() {
  return Status::Failure(EACCES, "Not following a symbolic link that another user owns");
}
Status LinkToNothing() {
  return Status::Failure(EACCES, "Not making a file through a symbolic link that names none");
}

// A step after the data reached its place failed: the write itself is done.
Status FailedAfterLanding(const char* step, int code) {
  return Status::AfterLanding(code, std::string(step) + " failed: " + std::strerror(code));
}

// Anything but a regular file is refused; a directory says so in its own words.
Status RefuseUnlessRegular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return Status::Success();
  return S_ISDIR(info.st_mode) ? Errno(EISDIR) : NotRegularFile();
}

// One descriptor, closed on every path.
class Fd {
 public:
  Fd() : Fd_(-1) {}
  explicit Fd(int fd) : Fd_(fd) {}
  Fd(Fd&& other) noexcept : Fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int Get() const { return Fd_; }
  bool Valid() const { return Fd_ >= 0; }
  int Release() {
    const int fd = Fd_;
    Fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = fd;
  }

 private:
  int Fd_;
};

// Where a path leads: the folder that holds its last name (an O_PATH descriptor, so
// that nothing can move the folder away between the look and the use) and that name,
// which is not a symbolic link still to follow.
struct Place {
  Fd Dir;
  std::string Name;
  bool Exists = false;
  struct stat Info {};       // of Name itself, when it exists
  bool ThroughLink = false;  // Name was reached by following a symbolic link
};

// A link is followed when its owner is us, root, or the owner of the folder it is in:
// the kernel's rule for sticky folders, kept in every folder, since a folder that
// another user may write lets that user plant links where we write.
bool MayFollow(int dir, const struct stat& link) {
  if (link.st_uid == ::geteuid() || link.st_uid == 0) return true;
  struct stat folder {};
  return ::fstat(dir, &folder) == 0 && link.st_uid == folder.st_uid;
}

// Splits a path into its names, pushed so that the first name is on top.
void PushNames(const std::string& path, std::vector<std::string>& names) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t cut = path.find('/', pos);
    if (cut == std::string::npos) cut = path.size();
    if (cut > pos) parts.push_back(path.substr(pos, cut - pos));
    pos = cut + 1;
  }
  names.insert(names.end(), parts.rbegin(), parts.rend());
}

Fd OpenFolder(int at, const char* name) {
  return Fd(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Walks the path name by name, following only links that MayFollow allows (the last
// name's too, when followLast), and stops at the folder of the last name.
Status Resolve(const std::string& path, bool followLast, Place& place) {
  place = Place{};
  if (path.empty()) return Errno(ENOENT);
  Fd dir = OpenFolder(AT_FDCWD, path[0] == '/' ? "/" : ".");
  if (!dir.Valid()) return LastError();
  std::vector<std::string> names;
  PushNames(path, names);
  // "dir/" names a folder, whatever dir is: the last name of such a path is ".".
  if (path.back() == '/') names.insert(names.begin(), ".");
  if (names.empty()) names.push_back(".");
  int links = 0;
  bool throughLink = false;
  while (!names.empty()) {
    const std::string name = std::move(names.back());
    names.pop_back();
    const bool last = names.empty();
    if (name == "." && !last) continue;
    struct stat info {};
    if (::fstatat(dir.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return LastError();
      place.Dir = std::move(dir);
      place.Name = name;
      place.ThroughLink = throughLink;
      return Status::Success();
    }
    if (S_ISLNK(info.st_mode) && (!last || followLast)) {
      if (++links > kMaxLinks) return Errno(ELOOP);
      if (!MayFollow(dir.Get(), info)) return ForeignLink();
      std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = ::readlinkat(dir.Get(), name.c_str(), target.data(), target.size());
      if (n < 0) return LastError();
      if (n == 0 || static_cast<std::size_t>(n) >= target.size())
        return Errno(n == 0 ? ENOENT : ENAMETOOLONG);
      target.resize(static_cast<std::size_t>(n));
      if (target[0] == '/') {
        dir = OpenFolder(AT_FDCWD, "/");
        if (!dir.Valid()) return LastError();
      }
      const std::size_t before = names.size();
      PushNames(target, names);
      if (target.back() == '/') names.insert(names.begin() + static_cast<std::ptrdiff_t>(before), ".");
      if (names.size() == before) names.push_back(".");
      if (last) throughLink = true;
      continue;
    }
    if (last) {
      place.Dir = std::move(dir);
      place.Name = name;
      place.Exists = true;
      place.Info = info;
      place.ThroughLink = throughLink;
      return Status::Success();
    }
    if (!S_ISDIR(info.st_mode)) return Errno(ENOTDIR);
    Fd next = OpenFolder(dir.Get(), name.c_str());
    if (!next.Valid()) return LastError();
    dir = std::move(next);
  }
  return Errno(ENOENT);  // not reached: the last name always returns
}

// A file is read-only when it has no write bit at all (root would write it anyway) or
// when this process may not write it.
Status RefuseIfReadOnly(const Place& place) {
  if ((place.Info.st_mode & 0222) == 0) return Errno(EACCES);
  if (::faccessat(place.Dir.Get(), place.Name.c_str(), W_OK, 0) != 0) return LastError();
  return Status::Success();
}

// Where a file is to be written: a regular file this process may write, or a name not yet
// taken that no link leads to (a file is never made through a link to nothing). Through a
// link we may follow, the file it names is the one written.
Status ResolveForWriting(const std::string& path, Place& place) {
  if (Status s = Resolve(path, true, place); !s.Ok()) return s;
  if (place.Exists) {
    if (Status s = RefuseUnlessRegular(place.Info); !s.Ok()) return s;
    return RefuseIfReadOnly(place);
  }
  if (place.ThroughLink) return LinkToNothing();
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

Status WriteAllAt(int fd, std::string_view bytes, off_t& offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return Errno(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return Status::Success();
}

// On Linux the descriptor is gone even when close() fails or is interrupted.
int CloseFd(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

// Makes a new directory entry durable. File systems that cannot sync a directory say
// EINVAL; their entries are as safe as they get. 0 or the errno.
int SyncDirectory(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int failed = 0;
  if (::fsync(fd) != 0 && errno != EINVAL) failed = errno;
  ::close(fd);
  return failed;
}

// Opens without blocking, whatever the name is now (a FIFO without a writer or reader
// would block a plain open), never through a link, and keeps the descriptor only if it
// is a regular file.
int OpenRegular(const Place& place, int flags, mode_t mode, Status& failure) {
  const int fd = ::openat(place.Dir.Get(), place.Name.c_str(),
                          flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    // A FIFO nobody reads refuses a writer this way; a link put there since we looked
    // refuses O_NOFOLLOW.
    failure = errno == ENXIO ? NotRegularFile() : errno == ELOOP ? ForeignLink() : LastError();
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
std::string TemporaryName() {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  char name[32];
  std::snprintf(name, sizeof name, ".xcapt32-%012llx", static_cast<unsigned long long>(random() >> 16));
  return name;
}

// The folder refuses a new file (or the renaming over the old one) but the file itself
// may still be written: then it is overwritten in place.
bool FolderRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// Room on the disk for a content of total bytes in the file, claimed before its first
// byte is overwritten; a file system that cannot claim room ahead just goes on.
Status ReserveRoom(int fd, std::uint64_t total) {
  if (total == 0) return Status::Success();
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total)) == 0) return Status::Success();
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return LastError();
  return Status::Success();
}

// What a program ended in the middle of a write would leave: a picture is written on a
// thread of its own while E&xit may be chosen. The named temporaries of replacements
// under way (only where the file system has no O_TMPFILE), each in its folder, and the
// files being overwritten in place, whose old content is already going.
struct Unfinished {
  std::mutex Lock;
  std::condition_variable Ended;
  std::vector<std::pair<int, std::string>> Temporaries;  // folder, name
  int InPlace = 0;
};
Unfinished& Writes() {
  static Unfinished writes;
  return writes;
}

// Before the folder's descriptor is closed: the end of the program finds the name only
// while the folder is still open.
void NoteTemporary(int dir, const std::string& name) {
  const std::lock_guard<std::mutex> lock(Writes().Lock);
  Writes().Temporaries.emplace_back(dir, name);
}

void ForgetTemporary(int dir, const std::string& name) {
  const std::lock_guard<std::mutex> lock(Writes().Lock);
  auto& names = Writes().Temporaries;
  const auto found = std::find(names.begin(), names.end(), std::make_pair(dir, name));
  if (found != names.end()) names.erase(found);
}

void InPlaceWriting(bool writing) {
  {
    const std::lock_guard<std::mutex> lock(Writes().Lock);
    Writes().InPlace += writing ? 1 : -1;
  }
  Writes().Ended.notify_all();
}

class AppendFile : public OpenFile {
 public:
  // dirToSync: the folder of a file this open created, synced after the first write.
  AppendFile(int fd, Fd dirToSync) : Fd_(fd), DirToSync_(std::move(dirToSync)) {}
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
    const bool allWritten = written.Ok();
    if (written.Ok() && ::fdatasync(Fd_) != 0) written = LastError();
    // A write that fails part-way is taken back, so the file never holds half a block.
    if (!written.Ok()) {
      if (measured && ::ftruncate(Fd_, before.st_size) == 0) return written;
      // It cannot be taken back: a whole block stays in the file (and must not be
      // written again), a part of one is what it is.
      return allWritten ? FailedAfterLanding("syncing the file", written.Code) : written;
    }
    if (DirToSync_.Valid()) {
      const int failed = SyncDirectory(DirToSync_.Get());
      DirToSync_.Reset();
      if (failed != 0) return FailedAfterLanding("syncing its folder", failed);
    }
    return written;
  }

  Status Close() override {
    if (Fd_ < 0) return Errno(EBADF);
    const int fd = Fd_;
    Fd_ = -1;
    if (const int failed = CloseFd(fd)) return FailedAfterLanding("closing the file", failed);
    return Status::Success();
  }

 private:
  int Fd_;
  Fd DirToSync_;
};

// Copies the whole content of from (read from its start) over the file to, in place,
// with room for it claimed first; the file ends where the content does.
Status OverwriteInPlace(int from, int to) {
  struct stat info {};
  if (::fstat(from, &info) != 0) return LastError();
  if (Status s = ReserveRoom(to, static_cast<std::uint64_t>(info.st_size)); !s.Ok()) return s;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    off_t written = at;
    if (Status s = WriteAllAt(to, std::string_view(buffer, static_cast<std::size_t>(n)), written); !s.Ok())
      return s;
    at = written;
  }
  if (::ftruncate(to, at) != 0 || ::fdatasync(to) != 0) return LastError();
  return Status::Success();
}

// A new version of a file, written beside it and renamed over it on Close, so that the
// old one stays whole until the new one is complete on disk. Where the file system has
// O_TMPFILE the new version has no name until then, so a process killed meanwhile leaves
// nothing; elsewhere it has a short temporary one.
class ReplaceFile : public OpenFile {
 public:
  ReplaceFile(Place place, std::string temp, int fd)
      : Place_(std::move(place)), Temp_(std::move(temp)), Fd_(fd) {
    if (!Temp_.empty()) NoteTemporary(Place_.Dir.Get(), Temp_);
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
    if (status.Ok() &&
        ::renameat(Place_.Dir.Get(), Temp_.c_str(), Place_.Dir.Get(), Place_.Name.c_str()) != 0) {
      status = LastError();
      // A sticky folder lets nobody rename over another user's file, which may still
      // be writable: then it is overwritten in place from the complete new version.
      if (FolderRefuses(status.Code)) status = OverwriteTarget(status);
      Discard();
      return status;
    }
    if (!status.Ok()) {
      Discard();
      return status;
    }
    const int fd = Fd_;
    Fd_ = -1;
    ForgetTemporary(Place_.Dir.Get(), Temp_);
    Temp_.clear();
    const int closeFailed = CloseFd(fd);
    // The new entry is durable too: the old file's, or none at all, would come back.
    const int syncFailed = SyncDirectory(Place_.Dir.Get());
    if (closeFailed != 0) return FailedAfterLanding("closing the file", closeFailed);
    if (syncFailed != 0) return FailedAfterLanding("syncing its folder", syncFailed);
    return Status::Success();
  }

 private:
  // Links the nameless file under a temporary name, to be renamed over the target.
  Status GiveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(Fd_);
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string temp = TemporaryName();
      const int dir = Place_.Dir.Get();
      if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          (errno == ENOENT && ::linkat(Fd_, "", dir, temp.c_str(), AT_EMPTY_PATH) == 0)) {
        Temp_ = std::move(temp);
        NoteTemporary(dir, Temp_);
        return Status::Success();
      }
      if (errno != EEXIST) return LastError();
    }
    return Errno(EEXIST);
  }

  // The old file, if it is there and may be written, overwritten with the new version.
  Status OverwriteTarget(const Status& refused) {
    if (!Place_.Exists || !RefuseIfReadOnly(Place_).Ok()) return refused;
    Status failure;
    const int target = OpenRegular(Place_, O_WRONLY, 0, failure);
    if (target < 0) return refused;
    Status status = OverwriteInPlace(Fd_, target);
    const int closeFailed = CloseFd(target);
    if (status.Ok() && closeFailed != 0) status = FailedAfterLanding("closing the file", closeFailed);
    return status;
  }

  void Discard() {
    if (Fd_ < 0) return;
    ::close(Fd_);
    Fd_ = -1;
    if (!Temp_.empty()) {
      ::unlinkat(Place_.Dir.Get(), Temp_.c_str(), 0);
      ForgetTemporary(Place_.Dir.Get(), Temp_);
    }
    Temp_.clear();
  }

  Place Place_;
  std::string Temp_;  // empty while the file has no name
  int Fd_;
  Status Failure_;
};

// The file itself, overwritten from its start, where its folder takes no new file. Its
// old content is gone from the first write on: the room for the new one is claimed
// first, so that a full disk at least changes nothing.
class InPlaceFile : public OpenFile {
 public:
  explicit InPlaceFile(int fd) : Fd_(fd) {}
  ~InPlaceFile() override {
    if (Fd_ >= 0) ::close(Fd_);
    if (Writing_) InPlaceWriting(false);
  }

  Status Reserve(std::uint64_t totalBytes) override {
    if (Fd_ < 0) return Errno(EBADF);
    return ReserveRoom(Fd_, totalBytes);
  }

  Status Write(std::string_view bytes) override {
    if (Fd_ < 0) return Errno(EBADF);
    if (!Failure_.Ok()) return Failure_;
    // From the first byte on the old content is going: the program does not end until
    // this file is whole again.
    if (!Writing_) InPlaceWriting(Writing_ = true);
    Failure_ = WriteAllAt(Fd_, bytes, Offset_);
    return Failure_;
  }

  Status Close() override {
    if (Fd_ < 0) return Errno(EBADF);
    const int fd = Fd_;
    Fd_ = -1;
    Status status = Failure_;
    if (status.Ok() && (::ftruncate(fd, Offset_) != 0 || ::fdatasync(fd) != 0)) status = LastError();
    const int closeFailed = CloseFd(fd);
    if (Writing_) InPlaceWriting(Writing_ = false);
    if (status.Ok() && closeFailed != 0) return FailedAfterLanding("closing the file", closeFailed);
    return status;
  }

 private:
  int Fd_;
  off_t Offset_ = 0;
  Status Failure_;
  bool Writing_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    file.reset();
    Place place;
    // Looked at first, so that a device is not even opened.
    if (Status s = ResolveForWriting(path, place); !s.Ok()) return s;
    Status failure;
    bool created = false;
    int fd = -1;
    if (place.Exists) {
      fd = OpenRegular(place, O_WRONLY | O_APPEND, 0, failure);
    } else {
      fd = OpenRegular(place, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666, failure);
      created = fd >= 0;
      // Made meanwhile: appended to as if it had been there (never through a link).
      if (fd < 0 && failure.Code == EEXIST) fd = OpenRegular(place, O_WRONLY | O_APPEND, 0, failure);
    }
    if (fd < 0) return failure;
    file = std::make_unique<AppendFile>(fd, created ? std::move(place.Dir) : Fd());
    return Status::Success();
  }

  Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) override {
    file.reset();
    Place place;
    // Through a symbolic link (one we may follow) the file it names is replaced, not
    // the link.
    if (Status s = ResolveForWriting(path, place); !s.Ok()) return s;
    std::string temp;
    int fd = ::openat(place.Dir.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // Only a file system without O_TMPFILE gets a named temporary file.
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = TemporaryName();
        fd =
            ::openat(place.Dir.Get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
      }
      if (fd >= 0 && !place.Exists && ::fchmod(fd, NewFileMode()) != 0) {
        // Some file systems have no modes; the content matters more.
      }
    }
    if (fd < 0) {
      const Status refused = LastError();
      if (!place.Exists || !FolderRefuses(refused.Code)) return refused;
      // The folder takes no new file, but the file itself may be written.
      Status failure;
      const int target = OpenRegular(place, O_WRONLY, 0, failure);
      if (target < 0) return failure;
      file = std::make_unique<InPlaceFile>(target);
      return Status::Success();
    }
    if (place.Exists) {
      // The same owner where we may give it, and then the old file's mode (a change of
      // owner clears the set-id bits).
      const struct stat& old = place.Info;
      if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
          ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not permitted: the file is ours from now on, as a copy would be.
      }
      if (::fchmod(fd, old.st_mode & 07777) != 0) {
        // Some file systems have no modes; the content matters more.
      }
    }
    file = std::make_unique<ReplaceFile>(std::move(place), std::move(temp), fd);
    return Status::Success();
  }

  Status ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) override {
    bytes.clear();
    Place place;
    if (Status s = Resolve(path, true, place); !s.Ok()) return s;
    if (!place.Exists) return Errno(ENOENT);
    if (Status s = RefuseUnlessRegular(place.Info); !s.Ok()) return s;
    Status failure;
    const int fd = OpenRegular(place, O_RDONLY, 0, failure);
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
    // Everything asked for has been read.
    ::close(fd);
    return Status::Success();
  }

  Status FileLength(const std::string& path, std::uint64_t& length) override {
    length = 0;
    Place place;
    if (Status s = Resolve(path, true, place); !s.Ok()) return s;
    if (!place.Exists) return Errno(ENOENT);
    if (Status s = RefuseUnlessRegular(place.Info); !s.Ok()) return s;
    length = static_cast<std::uint64_t>(place.Info.st_size);
    return Status::Success();
  }

  Status Delete(const std::string& path) override {
    // A link is removed, not what it names; a file only if it could be written.
    Place place;
    if (Status s = Resolve(path, false, place); !s.Ok()) return s;
    if (!place.Exists) return Errno(ENOENT);
    if (!S_ISLNK(place.Info.st_mode)) {
      if (Status s = RefuseUnlessRegular(place.Info); !s.Ok()) return s;
      if (Status s = RefuseIfReadOnly(place); !s.Ok()) return s;
    }
    if (::unlinkat(place.Dir.Get(), place.Name.c_str(), 0) != 0) return LastError();
    return Status::Success();
  }

  Status MakePrivateDirectory(const std::string& path) override { return MakePrivatePosixDirectory(path); }

  bool IsMissing(const Status& failure) const override { return failure.Code == ENOENT; }

  Status NotOpenFailure() const override { return Errno(EBADF); }
  Status EndOfFileFailure() const override { return Status::Failure(kPastEndCode, "Input past end of file"); }
};

}  // namespace

std::unique_ptr<FileSystem> MakeQtFileSystem() { return std::make_unique<PosixFileSystem>(); }

void RemoveUnfinishedFiles() {
  std::unique_lock<std::mutex> lock(Writes().Lock);
  for (const auto& [dir, name] : Writes().Temporaries) ::unlinkat(dir, name.c_str(), 0);
  Writes().Temporaries.clear();
  // A file overwritten in place has lost its old content already: it is finished first.
  Writes().Ended.wait(lock, [] { return Writes().InPlace == 0; });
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

// The Linux file system: failures carry errno and its text, a failed append leaves nothing
// half-written, and replacing a file never destroys the old one on the way.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_backend.h"

// A counting layer under the file system: the calls that put data on disk, as the
// program makes them (this program's own definitions stand in for the C library's).
namespace sync_log {

bool Recording = false;
std::vector<std::string> Calls;  // "write PATH", "fdatasync PATH", "fsync PATH", "rename TO"
// A file system without nameless files (vfat, older NFS): O_TMPFILE is refused.
bool NoTmpFile = false;

std::string PathOf(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?";
}

std::string PathAt(int dir, const char* name) {
  if (name[0] == '/' || dir == AT_FDCWD) return name;
  return PathOf(dir) + "/" + name;
}

void Note(const char* call, const std::string& what) {
  if (Recording) Calls.push_back(std::string(call) + " " + what);
}

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace sync_log

extern "C" {
ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = sync_log::Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (sync_log::Recording && fd > 2) sync_log::Note("write", sync_log::PathOf(fd));
  return next(fd, data, size);
}
int fdatasync(int fd) {
  static const auto next = sync_log::Next<int (*)(int)>("fdatasync");
  sync_log::Note("fdatasync", sync_log::PathOf(fd));
  return next(fd);
}
int fsync(int fd) {
  static const auto next = sync_log::Next<int (*)(int)>("fsync");
  sync_log::Note("fsync", sync_log::PathOf(fd));
  return next(fd);
}
// The mode argument, where the flags say there is one.
mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}
bool RefusedTmpFile(int flags) {
  if (!sync_log::NoTmpFile || (flags & O_TMPFILE) != O_TMPFILE) return false;
  errno = EOPNOTSUPP;
  return true;
}
int open(const char* path, int flags, ...) {
  static const auto next = sync_log::Next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return RefusedTmpFile(flags) ? -1 : next(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  static const auto next = sync_log::Next<int (*)(const char*, int, ...)>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return RefusedTmpFile(flags) ? -1 : next(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  static const auto next = sync_log::Next<int (*)(int, const char*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return RefusedTmpFile(flags) ? -1 : next(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  static const auto next = sync_log::Next<int (*)(int, const char*, int, ...)>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return RefusedTmpFile(flags) ? -1 : next(dir, path, flags, mode);
}
int rename(const char* from, const char* to) {
  static const auto next = sync_log::Next<int (*)(const char*, const char*)>("rename");
  sync_log::Note("rename", to);
  return next(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto next = sync_log::Next<int (*)(int, const char*, int, const char*)>("renameat");
  sync_log::Note("rename", sync_log::PathAt(toDir, to));
  return next(fromDir, from, toDir, to);
}
}

namespace capsmith {
namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/capsmith-fs.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
    Files = MakeQtFileSystem();
  }
  void TearDown() override {
    RestoreFileSizeLimit();
    std::system(("rm -rf '" + Dir + "'").c_str());
  }

  std::string Path(const std::string& name) const { return Dir + "/" + name; }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = ::opendir(Dir.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  // Writes past this many bytes fail with EFBIG part-way, as on a full disk.
  void LimitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved_), 0);
    Limited_ = true;
    rlimit limit = Saved_;
    limit.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  void RestoreFileSizeLimit() {
    if (Limited_) ::setrlimit(RLIMIT_FSIZE, &Saved_);
    Limited_ = false;
  }

  std::string Dir;
  std::unique_ptr<FileSystem> Files;

 private:
  rlimit Saved_{};
  bool Limited_ = false;
};

TEST_F(PosixFileSystemTest, FailuresCarryErrnoAndItsText) {
  const std::string missing = Path("no/such/dir/file.txt");
  std::unique_ptr<OpenFile> file;
  std::string bytes;
  std::uint64_t length = 7;
  const Status results[] = {
      Files->OpenAppend(missing, file),   Files->OpenReplace(missing, file),
      Files->WriteWhole(missing, "x"),    Files->ReadUpTo(missing, 100, bytes),
      Files->FileLength(missing, length), Files->Delete(missing),
  };
  for (const Status& s : results) {
    EXPECT_EQ(s.Code, ENOENT);
    EXPECT_EQ(s.Description, std::strerror(ENOENT));
  }
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Files->NotOpenFailure().Code, EBADF);
  EXPECT_NE(Files->EndOfFileFailure().Code, 0);
}

TEST_F(PosixFileSystemTest, AppendAddsAndAFailedWriteLeavesNothingOfItself) {
  const std::string path = Path("screen.TXT");
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files->OpenAppend(path, file).Ok());
  ASSERT_TRUE(file->Write("hello\r\n").Ok());
  ASSERT_TRUE(file->Close().Ok());
  EXPECT_EQ(Mode(path) & 0600, 0600u);

  ASSERT_TRUE(Files->OpenAppend(path, file).Ok());
  LimitFileSize(10);  // room for 3 of the next 20 bytes
  const Status failed = file->Write("twenty bytes of text");
  RestoreFileSizeLimit();
  EXPECT_EQ(failed.Code, EFBIG);
  EXPECT_EQ(failed.Description, std::strerror(EFBIG));
  EXPECT_TRUE(file->Close().Ok());
  EXPECT_EQ(Read(path), "hello\r\n");

  EXPECT_EQ(file->Write("x").Code, EBADF);  // closed
  EXPECT_EQ(file->Close().Code, EBADF);
}

TEST_F(PosixFileSystemTest, ReplaceKeepsTheOldFileUntilTheNewOneIsWhole) {
  const std::string path = Path("xcapt32.ini");
  Put(path, "old content\r\n");
  ::chmod(path.c_str(), 0640);

  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files->OpenReplace(path, file).Ok());
  ASSERT_TRUE(file->Write("line 1\r\n").Ok());
  EXPECT_EQ(Read(path), "old content\r\n");  // not yet in its place
  ASSERT_TRUE(file->Write("line 2\r\n").Ok());
  ASSERT_TRUE(file->Close().Ok());
  EXPECT_EQ(Read(path), "line 1\r\nline 2\r\n");
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(Names(), std::set<std::string>{"xcapt32.ini"});

  // Thrown away without Close: the file stays as it was, no temporary is left.
  ASSERT_TRUE(Files->OpenReplace(path, file).Ok());
  ASSERT_TRUE(file->Write("abandoned").Ok());
  file.reset();
  EXPECT_EQ(Read(path), "line 1\r\nline 2\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"xcapt32.ini"});
}

TEST_F(PosixFileSystemTest, FailedWholeWriteLeavesTheOldFileIntact) {
  const std::string path = Path("screen1.BMP");
  Put(path, "the old picture");
  LimitFileSize(64);
  const Status failed = Files->WriteWhole(path, std::string(1000, 'x'));
  RestoreFileSizeLimit();
  EXPECT_EQ(failed.Code, EFBIG);
  EXPECT_EQ(Read(path), "the old picture");
  EXPECT_EQ(Names(), std::set<std::string>{"screen1.BMP"});
}

TEST_F(PosixFileSystemTest, NewFilesGetTheUsualModeAndLinksStayLinks) {
  const mode_t old = ::umask(027);
  const Status made = Files->WriteWhole(Path("new.BMP"), "BM");
  ::umask(old);
  ASSERT_TRUE(made.Ok());
  EXPECT_EQ(Mode(Path("new.BMP")), 0640u);

  // Through a symbolic link the file it names is replaced; the link stays.
  Put(Path("target.ini"), "old");
  ASSERT_EQ(::symlink("target.ini", Path("link.ini").c_str()), 0);
  ASSERT_TRUE(Files->WriteWhole(Path("link.ini"), "new").Ok());
  struct stat link {};
  ASSERT_EQ(::lstat(Path("link.ini").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(Read(Path("target.ini")), "new");

  std::string bytes;
  ASSERT_TRUE(Files->ReadUpTo(Path("link.ini"), 100, bytes).Ok());
  EXPECT_EQ(bytes, "new");
  std::uint64_t length = 0;
  ASSERT_TRUE(Files->FileLength(Path("new.BMP"), length).Ok());
  EXPECT_EQ(length, 2u);
  ASSERT_TRUE(Files->Delete(Path("new.BMP")).Ok());
  EXPECT_EQ(Names(), (std::set<std::string>{"link.ini", "target.ini"}));
}

// Whatever is not a regular file is refused by every call, at once: a FIFO nobody reads
// would block open() for ever, a device would be read or written without end.
TEST_F(PosixFileSystemTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(Path("lonely.fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(Path("read.fifo").c_str(), 0644), 0);
  const int reader = ::open(Path("read.fifo").c_str(), O_RDONLY | O_NONBLOCK);  // a reader waiting
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::symlink("/dev/zero", Path("zero").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", Path("null").c_str()), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("socket").c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::alarm(20);  // a call that blocks ends the test as a failure instead of hanging it

  for (const char* name : {"lonely.fifo", "read.fifo", "zero", "null", "socket"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    std::unique_ptr<OpenFile> file;
    std::string bytes;
    std::uint64_t length = 7;
    const Status results[] = {
        Files->OpenAppend(path, file),      Files->OpenReplace(path, file),  Files->WriteWhole(path, "x"),
        Files->ReadUpTo(path, 4096, bytes), Files->FileLength(path, length),
    };
    for (const Status& s : results) {
      EXPECT_FALSE(s.Ok());
      EXPECT_FALSE(Files->IsMissing(s));
      EXPECT_FALSE(s.Description.empty());
    }
    EXPECT_FALSE(file);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(length, 0u);
  }
  ::alarm(0);
  char got[8];
  EXPECT_LE(::read(reader, got, sizeof got), 0) << "something was written into the FIFO";
  ::close(reader);
  ::close(listener);
  struct stat info {};
  ASSERT_EQ(::lstat(Path("lonely.fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_FALSE(Files->Delete(Path("lonely.fifo")).Ok());
  EXPECT_TRUE(Files->Delete(Path("zero")).Ok()) << "a link is removed, not what it names";
}

// kill -9 half-way through a replacement: the old file is whole and nothing else is left,
// not even a temporary file.
TEST_F(PosixFileSystemTest, KilledHalfWayThroughAReplacementLeavesNothingBehind) {
  const std::string path = Path("screen1.BMP");
  Put(path, "the old picture");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<OpenFile> file;
    if (!Files->OpenReplace(path, file).Ok()) ::_exit(2);
    static_cast<void>(file->Write(std::string(4 << 20, 'x')));  // killed in any case, as mid-write
    ::kill(::getpid(), SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended with " << status;
  EXPECT_EQ(Read(path), "the old picture");
  EXPECT_EQ(Names(), std::set<std::string>{"screen1.BMP"});
}

// Where the file system has no nameless files, the new version has a temporary name while
// it is written. A program ended meanwhile (E&xit while a picture is written on a thread of
// its own) removes it first: the old file is whole and nothing else is left.
TEST_F(PosixFileSystemTest, EndedHalfWayWithoutNamelessFilesLeavesNothingBehind) {
  const std::string path = Path("screen1.BMP");
  Put(path, "the old picture");
  for (const bool removeFirst : {false, true}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sync_log::NoTmpFile = true;
      std::unique_ptr<OpenFile> file;
      if (!Files->OpenReplace(path, file).Ok()) ::_exit(2);
      if (!file->Write(std::string(4 << 20, 'x')).Ok()) ::_exit(3);
      if (removeFirst) RemoveUnfinishedFiles();
      ::_exit(0);  // as E&xit ends the program: nothing unwound
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    EXPECT_EQ(Read(path), "the old picture");
    if (removeFirst) {
      EXPECT_EQ(Names(), std::set<std::string>{"screen1.BMP"});
    } else {
      // Without the cleanup the temporary file stays: the refusal of O_TMPFILE took hold.
      EXPECT_EQ(Names().size(), 2u);
      for (const std::string& name : Names())
        if (name != "screen1.BMP") ::unlink(Path(name).c_str());
    }
  }
  // A replacement that ended is not touched by a later cleanup.
  sync_log::NoTmpFile = true;
  ASSERT_TRUE(Files->WriteWhole(path, "the new picture").Ok());
  sync_log::NoTmpFile = false;
  RemoveUnfinishedFiles();
  EXPECT_EQ(Read(path), "the new picture");
  EXPECT_EQ(Names(), std::set<std::string>{"screen1.BMP"});
}

TEST_F(PosixFileSystemTest, ReplacedFileKeepsItsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string path = Path("xcapt32.ini");
  Put(path, "old\r\n");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  ASSERT_TRUE(Files->WriteWhole(path, "new\r\n").Ok());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(Read(path), "new\r\n");
}

// Run as root in a folder another user may write (root's, mode 1777), with that user's
// links planted where the program writes: none is followed, none makes a file, and what
// they name stays as it was. Root's own links, and links of a folder's owner in that
// folder, are followed as before; a link of our own that names nothing makes no file.
TEST_F(PosixFileSystemTest, LinksAnotherUserPlantedAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user";
  constexpr uid_t kOther = 65534;
  const auto plant = [](const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
  };
  // Root's files outside the shared folder.
  ASSERT_EQ(::mkdir(Path("private").c_str(), 0700), 0);
  const std::string secret = Path("private/secret");
  Put(secret, "root only\n");
  ::chmod(secret.c_str(), 0600);
  const std::string oneByte = Path("private/one");
  Put(oneByte, "x");
  const std::string shared = Path("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  plant(secret, shared + "/screen.TXT", kOther);
  plant(oneByte, shared + "/shot1.BMP", kOther);
  plant(secret, shared + "/xcapt32.ini", kOther);
  plant(Path("private/made-by-root"), shared + "/dangling.TXT", kOther);
  plant(Path("private"), shared + "/sub", kOther);  // a folder on the way

  struct Case {
    const char* Name;  // under the shared folder
  } planted[] = {{"screen.TXT"},   {"shot1.BMP"},  {"xcapt32.ini"},
                 {"dangling.TXT"}, {"sub/secret"}, {"sub/new.TXT"}};
  for (const Case& c : planted) {
    SCOPED_TRACE(c.Name);
    const std::string path = shared + "/" + c.Name;
    std::unique_ptr<OpenFile> file;
    std::string bytes = "stale";
    std::uint64_t length = 7;
    const Status results[] = {
        Files->OpenAppend(path, file),      Files->OpenReplace(path, file),  Files->WriteWhole(path, "BM"),
        Files->ReadUpTo(path, 4096, bytes), Files->FileLength(path, length),
    };
    for (const Status& s : results) {
      EXPECT_FALSE(s.Ok());
      EXPECT_FALSE(Files->IsMissing(s)) << s.Description;
    }
    EXPECT_FALSE(file);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(length, 0u) << "the question would ask about another file";
  }
  // Deleting a planted link removes the link; through a planted folder nothing goes.
  EXPECT_FALSE(Files->Delete(shared + "/sub/secret").Ok());
  EXPECT_FALSE(Files->Delete(shared + "/sub/one").Ok());
  EXPECT_TRUE(Files->Delete(shared + "/shot1.BMP").Ok());
  EXPECT_EQ(Read(secret), "root only\n");
  EXPECT_EQ(Mode(secret), 0600u);
  EXPECT_EQ(Read(oneByte), "x");
  struct stat made {};
  EXPECT_NE(::lstat(Path("private/made-by-root").c_str(), &made), 0) << "a file was made through a link";
  EXPECT_NE(::lstat(Path("private/new.TXT").c_str(), &made), 0) << "a file was made through a link";

  // Links nobody else could have planted still work: root's own, and in the other user's
  // own folder that user's (the folder's owner could replace the file there anyway).
  Put(Path("mine.TXT"), "mine\n");
  plant(Path("mine.TXT"), Path("link.TXT"), 0);
  ASSERT_EQ(::mkdir(Path("theirs").c_str(), 0755), 0);
  ASSERT_EQ(::chown(Path("theirs").c_str(), kOther, kOther), 0);
  plant(Path("mine.TXT"), Path("theirs/link.TXT"), kOther);
  for (const char* link : {"link.TXT", "theirs/link.TXT"}) {
    SCOPED_TRACE(link);
    std::unique_ptr<OpenFile> file;
    ASSERT_TRUE(Files->OpenAppend(Path(link), file).Ok());
    ASSERT_TRUE(file->Write("appended\n").Ok());
    ASSERT_TRUE(file->Close().Ok());
    std::uint64_t length = 0;
    ASSERT_TRUE(Files->FileLength(Path(link), length).Ok());
    EXPECT_EQ(length, 14u);
    ASSERT_TRUE(Files->WriteWhole(Path(link), "mine\n").Ok());
    struct stat info {};
    ASSERT_EQ(::lstat(Path(link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced instead of what it names";
  }
  EXPECT_EQ(Read(Path("mine.TXT")), "mine\n");
  // Our own link to nothing: no file is made through it either.
  plant(Path("nothing.TXT"), Path("own-dangling.TXT"), 0);
  std::unique_ptr<OpenFile> file;
  EXPECT_FALSE(Files->OpenAppend(Path("own-dangling.TXT"), file).Ok());
  EXPECT_FALSE(Files->WriteWhole(Path("own-dangling.TXT"), "x").Ok());
  EXPECT_NE(::lstat(Path("nothing.TXT").c_str(), &made), 0);
}

// Runs body in a child process as another user (nobody), after setUp has run there as
// root (in a mount namespace of its own, so that a mount it makes is its own); the
// child's findings come back as text, "" when all was well.
std::string AsAnotherUser(const std::function<void()>& setUp, const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string found;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      found = "no mount namespace";
    } else {
      setUp();
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0)
        found = "cannot become nobody";
      else
        found = body();
    }
    ::write(pipeFds[1], found.data(), found.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string found;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    found.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) found += " (the child did not end by itself)";
  return found;
}

// A file the user may write in a folder the user may not: replacing it through a new file
// is refused by the folder, so it is overwritten in place, the same file (inode, owner,
// links) with the new content and nothing beside it. A shorter content cuts it, a
// read-only one is still refused, and on a full disk it is left as it was.
TEST_F(PosixFileSystemTest, AFileItsFolderWillNotReplaceIsOverwrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a part of the test as another user";
  ASSERT_EQ(::chmod(Dir.c_str(), 0755), 0);
  const std::string closed = Path("closed");  // root's, 0755: nobody makes no file here
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  const std::string bmp = closed + "/screen1.BMP";
  const std::string ini = closed + "/xcapt32.ini";
  const std::string locked = closed + "/locked.BMP";
  Put(bmp, std::string(1000, 'o'));
  Put(ini, "old line 1\r\nold line 2\r\n");
  Put(locked, "keep");
  // A sticky folder anyone may write: a new file is made there, but renaming it over
  // root's file is refused, which anyone may still write.
  const std::string sticky = Path("sticky");
  ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const std::string shared = sticky + "/screen.TXT.ini";
  Put(shared, "root's old content");
  ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
  ASSERT_EQ(::chown(bmp.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(ini.c_str(), 0666), 0);  // root's, but anyone may write it
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  ASSERT_EQ(::link(bmp.c_str(), Path("second-name.BMP").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(bmp.c_str(), &before), 0);

  const std::string found = AsAnotherUser(
      [] {},
      [&] {
        std::string f;
        const auto expect = [&f](bool ok, const std::string& what) {
          if (!ok) f += what + "; ";
        };
        const Status longer = Files->WriteWhole(bmp, {"BM", std::string(3000, 'n')});
        expect(longer.Ok(), "the longer content was refused: " + longer.Description);
        expect(Read(bmp) == "BM" + std::string(3000, 'n'), "the longer content is not in the file");
        const Status shorter = Files->WriteWhole(bmp, {"BM", "short"});
        expect(shorter.Ok(), "the shorter content was refused: " + shorter.Description);
        expect(Read(bmp) == "BMshort", "the shorter content did not cut the file");
        const Status lines = Files->WriteWhole(ini, {"new line 1\r\n", "new line 2\r\n"});
        expect(lines.Ok(), "the defaults file was refused: " + lines.Description);
        expect(Read(ini) == "new line 1\r\nnew line 2\r\n", "the defaults file holds " + Read(ini));
        expect(!Files->WriteWhole(locked, "x").Ok(), "a read-only file was overwritten");
        const Status stickyWrite = Files->WriteWhole(shared, "nobody's new content");
        expect(stickyWrite.Ok(), "the file in the sticky folder was refused: " + stickyWrite.Description);
        expect(Read(shared) == "nobody's new content", "the file in the sticky folder holds " + Read(shared));
        expect(!Files->WriteWhole(closed + "/new.BMP", "x").Ok(), "a new file was made in the closed folder");
        return f;
      });
  EXPECT_EQ(found, "");
  struct stat after {};
  ASSERT_EQ(::stat(bmp.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(Read(Path("second-name.BMP")), "BMshort");
  EXPECT_EQ(Read(locked), "keep");
  EXPECT_EQ(Mode(ini), 0666u);
  const auto namesIn = [](const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) names.insert(e->d_name);
      ::closedir(d);
    }
    return names;
  };
  EXPECT_EQ(namesIn(closed), (std::set<std::string>{"screen1.BMP", "xcapt32.ini", "locked.BMP"}));
  EXPECT_EQ(namesIn(sticky), std::set<std::string>{"screen.TXT.ini"}) << "the new version was left beside it";
  struct stat sharedInfo {};
  ASSERT_EQ(::stat(shared.c_str(), &sharedInfo), 0);
  EXPECT_EQ(sharedInfo.st_uid, 0u) << "replaced by another file instead of overwritten";

  // A full disk: the room is asked for before the first byte changes.
  const std::string small = Path("small");
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
  const std::string full = AsAnotherUser(
      [&] {
        if (::mount("capsmith-test", small.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return;
        Put(small + "/screen1.BMP", std::string(5000, 'o'));
        ::chown((small + "/screen1.BMP").c_str(), 65534, 65534);
        std::ofstream filler(small + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
        }
      },
      [&] {
        if (Read(small + "/screen1.BMP").empty()) return std::string("no tmpfs");
        const Status failed = Files->WriteWhole(small + "/screen1.BMP", std::string(40000, 'n'));
        std::string f;
        if (failed.Ok()) f += "a content the disk has no room for was written; ";
        if (Read(small + "/screen1.BMP") != std::string(5000, 'o')) f += "the old file changed; ";
        return f;
      });
  EXPECT_EQ(full, "");
}

// Each capture is on disk before the call that wrote it returns, so that the clipboard
// may let go of its only other copy: the data after each append (and a new file's
// directory entry), a replacement before it takes the old one's place and its entry after.
// A file overwritten in place has lost its old content from the first byte: a program
// ending meanwhile (E&xit while the picture is written on its own thread) waits until the
// new content is whole, rather than leave half of it.
TEST_F(PosixFileSystemTest, EndingWaitsForAFileOverwrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a part of the test as another user";
  ASSERT_EQ(::chmod(Dir.c_str(), 0755), 0);
  const std::string closed = Path("closed");  // root's: nobody makes no file here
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  const std::string bmp = closed + "/screen1.BMP";
  Put(bmp, std::string(1000, 'o'));
  ASSERT_EQ(::chown(bmp.c_str(), 65534, 65534), 0);
  const std::string found = AsAnotherUser([] {},
                                          [&] {
                                            std::unique_ptr<OpenFile> file;
                                            if (!Files->OpenReplace(bmp, file).Ok())
                                              return std::string("not opened");
                                            if (!file->Write("BM" + std::string(500, 'n')).Ok())
                                              return std::string("first half not written");
                                            std::atomic<bool> ended{false};
                                            std::thread ending([&] {
                                              RemoveUnfinishedFiles();
                                              ended = true;
                                            });
                                            ::usleep(200 * 1000);
                                            std::string f;
                                            if (ended) f += "ended before the file was whole; ";
                                            if (!file->Write(std::string(1500, 'n')).Ok())
                                              f += "second half not written; ";
                                            if (!file->Close().Ok()) f += "not closed; ";
                                            ending.join();
                                            if (Read(bmp) != "BM" + std::string(2000, 'n'))
                                              f += "the file is not whole; ";
                                            return f;
                                          });
  EXPECT_EQ(found, "");
}

TEST_F(PosixFileSystemTest, WritesAreOnDiskWhenTheCallReturns) {
  const std::string text = Path("screen.TXT");
  auto recorded = [](auto&& step) {
    sync_log::Calls.clear();
    sync_log::Recording = true;
    const bool ok = step();
    sync_log::Recording = false;
    EXPECT_TRUE(ok);
    return sync_log::Calls;
  };
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files->OpenAppend(text, file).Ok());
  using Calls = std::vector<std::string>;
  EXPECT_EQ(recorded([&] { return file->Write("first\r\n").Ok(); }),
            (Calls{"write " + text, "fdatasync " + text, "fsync " + Dir}))
      << "a new file";
  EXPECT_EQ(recorded([&] { return file->Write("second\r\n").Ok(); }),
            (Calls{"write " + text, "fdatasync " + text}));
  ASSERT_TRUE(file->Close().Ok());
  ASSERT_TRUE(Files->OpenAppend(text, file).Ok());
  EXPECT_EQ(recorded([&] { return file->Write("third\r\n").Ok(); }),
            (Calls{"write " + text, "fdatasync " + text}))
      << "a file that was there";
  ASSERT_TRUE(file->Close().Ok());

  for (const char* name : {"new.BMP", "new.BMP"}) {  // made, then replaced
    const std::string bmp = Path(name);
    const Calls calls = recorded([&] { return Files->WriteWhole(bmp, {"BM", "rest"}).Ok(); });
    ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
    // Written and synced under no name of its own (or a temporary one) beside it, then
    // renamed over the old one, then the directory.
    const auto beside = [&](const std::string& call, const char* what) {
      return call.compare(0, std::strlen(what) + Dir.size() + 2, what + (" " + Dir) + "/") == 0 &&
             call != what + (" " + bmp);
    };
    EXPECT_TRUE(beside(calls[0], "write")) << calls[0];
    EXPECT_TRUE(beside(calls[1], "write")) << calls[1];
    EXPECT_TRUE(beside(calls[2], "fdatasync")) << calls[2];
    EXPECT_EQ(calls[3], "rename " + bmp);
    EXPECT_EQ(calls[4], "fsync " + Dir);
  }
}

}  // namespace
}  // namespace capsmith

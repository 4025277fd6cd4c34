// The Linux file system: failures carry errno and its text, a failed append leaves nothing
// half-written, and replacing a file never destroys the old one on the way.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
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
int open(const char* path, int flags, ...) {
  static const auto next = sync_log::Next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (sync_log::NoTmpFile && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return open(path, flags, mode);
}
int rename(const char* from, const char* to) {
  static const auto next = sync_log::Next<int (*)(const char*, const char*)>("rename");
  sync_log::Note("rename", to);
  return next(from, to);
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
    file->Write(std::string(4 << 20, 'x'));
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

// Each capture is on disk before the call that wrote it returns, so that the clipboard
// may let go of its only other copy: the data after each append (and a new file's
// directory entry), a replacement before it takes the old one's place and its entry after.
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

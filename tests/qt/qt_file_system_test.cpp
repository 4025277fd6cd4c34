// The Linux file system: failures carry errno and its text, a failed append leaves nothing
// half-written, and replacing a file never destroys the old one on the way.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/qt/qt_backend.h"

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

}  // namespace
}  // namespace capsmith

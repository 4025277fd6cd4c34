// The directories where the Linux program keeps what its own directory will not take:
// made for the user alone, and never one that another user made, can write or links
// elsewhere (the program may run as root with a shared /tmp).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/capsmith-private.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
  }
  std::string Dir;
};

TEST_F(PrivateDirectory, IsMadeForTheUserAloneWithTheDirectoriesOnItsWay) {
  const std::string path = Dir + "/data/capsmith";
  ASSERT_TRUE(MakePrivatePosixDirectory(path).Ok());
  EXPECT_TRUE(S_ISDIR(Mode(path)));
  EXPECT_EQ(Mode(path) & 0777, 0700u);
  EXPECT_TRUE(MakePrivatePosixDirectory(path).Ok());
  // One the user made, readable by others but writable by none of them, is taken.
  ASSERT_EQ(::mkdir((Dir + "/shared").c_str(), 0755), 0);
  EXPECT_TRUE(MakePrivatePosixDirectory(Dir + "/shared").Ok());
}

TEST_F(PrivateDirectory, RefusesWhatOthersCouldUseAndLeavesItAlone) {
  // A link to a directory of the user's own: it could be changed to point anywhere.
  ASSERT_EQ(::mkdir((Dir + "/target").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((Dir + "/target").c_str(), (Dir + "/link").c_str()), 0);
  EXPECT_FALSE(MakePrivatePosixDirectory(Dir + "/link").Ok());
  // A dangling link: nothing is made where it points.
  ASSERT_EQ(::symlink((Dir + "/not yet").c_str(), (Dir + "/dangling").c_str()), 0);
  EXPECT_FALSE(MakePrivatePosixDirectory(Dir + "/dangling").Ok());
  EXPECT_EQ(Mode(Dir + "/not yet"), 0u);
  // Writable by the group or by everyone.
  ASSERT_EQ(::mkdir((Dir + "/open").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((Dir + "/open").c_str(), 0777), 0);
  EXPECT_FALSE(MakePrivatePosixDirectory(Dir + "/open").Ok());
  EXPECT_EQ(Mode(Dir + "/open") & 0777, 0777u);
  // A file.
  std::ofstream(Dir + "/file") << "x";
  EXPECT_FALSE(MakePrivatePosixDirectory(Dir + "/file").Ok());
}

TEST_F(PrivateDirectory, RefusesADirectoryAnotherUserMadeFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's directory";
  const std::string planted = Dir + "/xcapt32-0";
  ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
  ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  const Status made = MakePrivatePosixDirectory(planted);
  EXPECT_FALSE(made.Ok());
  EXPECT_NE(made.Description.find("another user"), std::string::npos) << made.Description;
}

TEST(UserDirectories, FollowTheEnvironmentWhereItNamesAbsolutePaths) {
  // Put back as they were for the tests after this one.
  struct Saved {
    const char* Name;
    bool Set;
    std::string Value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_DATA_HOME", "HOME", "TMPDIR"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value != nullptr, value ? value : ""});
  }
  const auto with = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  const std::string uid = std::to_string(::geteuid());
  with("XDG_DATA_HOME", "/home/me/.data");
  EXPECT_EQ(UserDataDirectory(), "/home/me/.data/capsmith");
  with("XDG_DATA_HOME", "relative/is/ignored");
  with("HOME", "/home/me");
  EXPECT_EQ(UserDataDirectory(), "/home/me/.local/share/capsmith");
  with("TMPDIR", "/var/tmp/");
  EXPECT_EQ(UserTempDirectory(), "/var/tmp/xcapt32-" + uid);
  with("TMPDIR", nullptr);
  EXPECT_EQ(UserTempDirectory(), "/tmp/xcapt32-" + uid);
  for (const Saved& s : saved) with(s.Name, s.Set ? s.Value.c_str() : nullptr);
}

}  // namespace
}  // namespace capsmith

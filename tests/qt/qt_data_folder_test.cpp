// The installed program's data folder: chosen as the XDG base directory rules say, made
// private when missing, and a folder in the way or unreachable reported, not taken.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/qt/qt_data_folder.h"

namespace capsmith {
namespace {

// A null pointer stands for a variable that is not set, an empty string for one that is set to
// nothing; the table expects the same folder for both.
struct FolderCase {
  const char* XdgDataHome;
  const char* Home;
  const char* Expected;
};

class DataFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DataFolderTest, FollowsXdgDataHomeOnlyWhenItIsAbsolute) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(DataFolder(c.XdgDataHome, c.Home), c.Expected);
}

// A trailing slash never doubles: "/data/ann/" gives "/data/ann/capsmith" and "/" gives
// "/capsmith". HOME must be absolute as well, so "rel" with "home" leaves no folder at all, which
// is reported as an empty string.
INSTANTIATE_TEST_SUITE_P(
    Environments, DataFolderTest,
    ::testing::Values(FolderCase{nullptr, "/home/ann", "/home/ann/.local/share/capsmith"},
                      FolderCase{"", "/home/ann", "/home/ann/.local/share/capsmith"},
                      FolderCase{"/data/ann", "/home/ann", "/data/ann/capsmith"},
                      FolderCase{"/data/ann/", "/home/ann/", "/data/ann/capsmith"},
                      // A relative value is not a place: it would follow the working folder.
                      FolderCase{"share", "/home/ann", "/home/ann/.local/share/capsmith"},
                      FolderCase{"./x", "/home/ann", "/home/ann/.local/share/capsmith"},
                      FolderCase{"/data", nullptr, "/data/capsmith"},
                      FolderCase{"/", "/home/ann", "/capsmith"},
                      FolderCase{nullptr, "/", "/.local/share/capsmith"}, FolderCase{nullptr, nullptr, ""},
                      FolderCase{"rel", "home", ""}, FolderCase{"", "", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct JoinCase {
  const char* Base;
  const char* Relative;
  const char* Expected;
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

// The work is done on the text alone: these paths need not exist, and a ".." takes away the name
// before it.
TEST_P(JoinPathTest, TakesOutDotsByName) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(JoinPath(c.Base, c.Relative), c.Expected);
}

// A ".." at the root stays at the root: from "/bin" the first one removes "bin", the other two
// change nothing, and "share" gives "/share". Doubled and trailing slashes go, and bytes that are
// not valid UTF-8 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Paths, JoinPathTest,
                         ::testing::Values(JoinCase{"/usr/bin", "../share/xcapt32", "/usr/share/xcapt32"},
                                           JoinCase{"/opt/x/bin/", "./../share//xcapt32/",
                                                    "/opt/x/share/xcapt32"},
                                           JoinCase{"/bin", "../../../share", "/share"},
                                           JoinCase{"/", "..", "/"}, JoinCase{"/a b/c", "d", "/a b/c/d"},
                                           JoinCase{"/home/\xff\xfe", ".local", "/home/\xff\xfe/.local"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

class MakeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // It must be a writable array, since mkdtemp puts the real name in place of the X's.
    char pattern[] = "/tmp/capsmith-folder.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Top = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Top + "'").c_str()); }
  // Follows symbolic links and gives 0 for a path that cannot be examined, so a missing folder
  // fails any comparison with a real mode. The mask drops the file type and keeps the permission,
  // set-id and sticky bits.
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  }
  std::string Top;
};

TEST_F(MakeFolderTest, MakesEveryMissingFolderPrivateAndLeavesTheOthersAsTheyAre) {
  // mkdtemp makes the folder 0700, the very mode MakeFolder gives; with 0755 a change to a folder
  // that was already there would show.
  ASSERT_EQ(::chmod(Top.c_str(), 0755), 0);
  // With a strict umask, folders asked for with too wide a mode would still come out private. The
  // umask belongs to the whole process, so it is put back before anything is checked.
  const mode_t mask = ::umask(0);  // the folders are private whatever the umask
  const std::string folder = Top + "/home/.local/share/capsmith";
  const std::string failure = MakeFolder(folder);
  ::umask(mask);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ModeOf(Top), 0755u);
  for (const char* made : {"/home", "/home/.local", "/home/.local/share", "/home/.local/share/capsmith"})
    EXPECT_EQ(ModeOf(Top + made), 0700u) << made;
  // Made again: nothing changes, nothing fails.
  ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
  // The mode was set to 0750 just above, so a second call that forced 0700 again would be noticed.
  EXPECT_EQ(MakeFolder(folder), "");
  EXPECT_EQ(MakeFolder(folder + "/"), "");
  EXPECT_EQ(ModeOf(folder), 0750u);
}

TEST_F(MakeFolderTest, AFileInTheWayIsReportedAndLeftAlone) {
  std::ofstream(Top + "/share") << "not a folder";
  // The message names the part of the path that is in the way, here the parent, and not the folder
  // that was asked for.
  EXPECT_EQ(MakeFolder(Top + "/share/capsmith"), Top + "/share is there but is not a folder");
  std::ofstream(Top + "/capsmith") << "not a folder";
  EXPECT_EQ(MakeFolder(Top + "/capsmith"), Top + "/capsmith is there but is not a folder");
  std::ifstream kept(Top + "/capsmith");
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "not a folder");
}

TEST_F(MakeFolderTest, AFolderThatCannotBeMadeSaysWhy) {
  // Not even root can make a folder in /proc. The message names the first folder that failed, not
  // the "x" below it.
  EXPECT_EQ(MakeFolder("/proc/capsmith-test/x"),
            "cannot make /proc/capsmith-test: No such file or directory");
  EXPECT_EQ(MakeFolder("relative/capsmith"), "'relative/capsmith' is not an absolute path");
  // A link to a folder is a folder; a dangling one is not.
  ASSERT_EQ(::symlink("/nonexistent-capsmith-target", (Top + "/dangling").c_str()), 0);
  // mkdir finds the name taken by the link while stat finds no folder behind it, hence "is there"
  // although the target is missing.
  EXPECT_EQ(MakeFolder(Top + "/dangling/capsmith"), Top + "/dangling is there but is not a folder");
  ASSERT_EQ(::mkdir((Top + "/real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((Top + "/real").c_str(), (Top + "/link").c_str()), 0);
  EXPECT_EQ(MakeFolder(Top + "/link/capsmith"), "");
  // Looked up through the real folder, to show that the new one was made behind the link.
  EXPECT_EQ(ModeOf(Top + "/real/capsmith"), 0700u);
}

}  // namespace
}  // namespace capsmith

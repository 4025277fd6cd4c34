// The two-line defaults file.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/fake/fake_platform.h"
#include "settings/defaults_file.h"

namespace capsmith {
namespace {

constexpr const char* kIni = "C:\\caps\\xcapt32.ini";

struct ReadCase {
  const char* Name;
  std::string Content;
  bool Ok;
  std::string Base;
  std::string Text;
};

class ReadDefaultsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDefaultsTest, ReadsOneValuePerLine) {
  FakeFileSystem files;
  files.Put(kIni, GetParam().Content);
  Defaults d{"old base", "old text"};
  EXPECT_EQ(ReadDefaults(files, kIni, d), GetParam().Ok);
  EXPECT_EQ(d.BitmapBase, GetParam().Base);
  EXPECT_EQ(d.TextFilePath, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadDefaultsTest,
    ::testing::Values(
        ReadCase{"Plain", "C:\\a\\shot\r\nC:\\a\\t.TXT\r\n", true, "C:\\a\\shot", "C:\\a\\t.TXT"},
        ReadCase{"CommaAndQuoteKeptWhole", "C:\\a,b\\shot\r\n\"C:\\q\" x.txt\r\n", true, "C:\\a,b\\shot",
                 "\"C:\\q\" x.txt"},
        ReadCase{"LeadingBlanksKept", "  C:\\x\r\n C:\\y.txt\r\n", true, "  C:\\x", " C:\\y.txt"},
        ReadCase{"BareLineFeeds", "/a/shot\n/a/t.txt\n", true, "/a/shot", "/a/t.txt"},
        ReadCase{"NoFinalLineEnd", "b\r\nt", true, "b", "t"},
        ReadCase{"ThirdLineIgnored", "b\r\nt\r\nextra\r\n", true, "b", "t"},
        ReadCase{"OnlyFirstLineFailsButIsStored", "b\r\n", false, "b", "old text"},
        ReadCase{"EmptyFileFails", "", false, "old base", "old text"}),
    [](const auto& info) { return info.param.Name; });

TEST(DefaultsFile, WritesTwoLinesWithCrLfAndReadsThemBackUnchanged) {
  FakeFileSystem files;
  const Defaults values{"C:\\caps, \"odd\"\\shot", " C:\\t.txt"};
  ASSERT_TRUE(WriteDefaults(files, kIni, values));
  EXPECT_EQ(files.Content(kIni), "C:\\caps, \"odd\"\\shot\r\n C:\\t.txt\r\n");
  Defaults back;
  ASSERT_TRUE(ReadDefaults(files, kIni, back));
  EXPECT_EQ(back.BitmapBase, values.BitmapBase);
  EXPECT_EQ(back.TextFilePath, values.TextFilePath);
}

TEST(DefaultsFile, LoadReplacesAOneLineFileWithTheBuiltInValues) {
  FakeFileSystem files;
  files.Put(kIni, "C:\\only\\one\r\n");
  const Defaults d = LoadDefaults(files, kIni, "C:\\caps", '\\');
  EXPECT_EQ(d.BitmapBase, "C:\\caps\\screen");
  EXPECT_EQ(d.TextFilePath, "C:\\caps\\screen.TXT");
  EXPECT_EQ(files.Content(kIni), "C:\\caps\\screen\r\nC:\\caps\\screen.TXT\r\n");
}

// Start-up makes the file anew only when it is missing or holds fewer than two lines; a
// file that is there but cannot be read holds the user's settings and is left alone.
struct StartCase {
  const char* Name;
  std::function<void(FakeFileSystem&)> Arrange;
  std::string Base;     // what start-up then uses
  std::string Content;  // what the file then holds ("" with Exists false: none)
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.Name; }

const std::string kBuiltIn = "C:\\caps\\screen\r\nC:\\caps\\screen.TXT\r\n";
const std::string kMine = "C:\\mine\\shot\r\nC:\\mine\\t.txt\r\n";

class LoadDefaultsTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(LoadDefaultsTest, RecreatesOnlyWhatIsMissingOrShort) {
  FakeFileSystem files;
  GetParam().Arrange(files);
  const Defaults d = LoadDefaults(files, kIni, "C:\\caps", '\\');
  EXPECT_EQ(d.BitmapBase, GetParam().Base);
  EXPECT_EQ(files.Content(kIni), GetParam().Content);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadDefaultsTest,
    ::testing::Values(
        StartCase{"Missing", [](FakeFileSystem&) {}, "C:\\caps\\screen", kBuiltIn},
        StartCase{"Empty", [](FakeFileSystem& f) { f.Put(kIni, ""); }, "C:\\caps\\screen", kBuiltIn},
        StartCase{"OneLine", [](FakeFileSystem& f) { f.Put(kIni, "C:\\mine\\shot\r\n"); }, "C:\\caps\\screen",
                  kBuiltIn},
        StartCase{"Complete", [](FakeFileSystem& f) { f.Put(kIni, kMine); }, "C:\\mine\\shot", kMine},
        StartCase{"Unreadable",
                  [](FakeFileSystem& f) {
                    f.Put(kIni, kMine);
                    f.Unreadable.insert(kIni);
                  },
                  "C:\\caps\\screen", kMine},
        StartCase{"ReadOnlyAndComplete",
                  [](FakeFileSystem& f) {
                    f.Put(kIni, kMine);
                    f.ReadOnly.insert(kIni);
                  },
                  "C:\\mine\\shot", kMine},
        StartCase{"ReadOnlyAndShort",
                  [](FakeFileSystem& f) {
                    f.Put(kIni, "C:\\mine\\shot\r\n");
                    f.ReadOnly.insert(kIni);
                  },
                  "C:\\caps\\screen", "C:\\mine\\shot\r\n"},
        StartCase{"DirectoryInItsPlace", [](FakeFileSystem& f) { f.AddDirectory(kIni); }, "C:\\caps\\screen",
                  ""}),
    [](const auto& info) { return info.param.Name; });

// It holds two paths: more than the cap is never read, and a line the cap cuts is no value.
TEST(DefaultsFile, ReadsTwoPathsFromAHugeFileAndNoHalfLine) {
  FakeFileSystem files;
  files.Put(kIni, "C:\\a\\shot\r\nC:\\a\\t.TXT\r\n" + std::string(10 << 20, 'x'));
  Defaults d;
  ASSERT_TRUE(ReadDefaults(files, kIni, d));
  EXPECT_EQ(d.TextFilePath, "C:\\a\\t.TXT");

  const std::string first(kMaxDefaultsBytes - 10, 'b');
  files.Put(kIni, first + "\r\nC:\\a\\a-text-file-cut-by-the-cap.TXT\r\n");
  d = {"old base", "old text"};
  EXPECT_FALSE(ReadDefaults(files, kIni, d));
  EXPECT_EQ(d.BitmapBase, first);
  EXPECT_EQ(d.TextFilePath, "old text");
}

TEST(DefaultsFile, EachFailingReadStepIsReported) {
  FakeFileSystem files;
  std::vector<int> codes;
  Defaults d{"kept", "kept too"};
  EXPECT_FALSE(ReadDefaults(files, kIni, d, [&](const Status& s) { codes.push_back(s.Code); }));
  EXPECT_EQ(codes, (std::vector<int>{2, 6, 6}));  // not found, then two reads of no file
  EXPECT_EQ(d.BitmapBase, "kept");
}

TEST(DefaultsFile, FailedWriteReportsEachStepAndLeavesTheOldFile) {
  FakeFileSystem files;
  files.Put(kIni, "old\r\nold.txt\r\n");
  files.ReadOnly.insert("C:\\caps");
  std::vector<int> codes;
  EXPECT_FALSE(
      WriteDefaults(files, kIni, {"new", "new.txt"}, [&](const Status& s) { codes.push_back(s.Code); }));
  EXPECT_EQ(codes, (std::vector<int>{5, 6, 6}));  // open refused, then both lines
  EXPECT_EQ(files.Content(kIni), "old\r\nold.txt\r\n");
}

TEST(DefaultsFile, FullDiskNeverLeavesAHalfWrittenFile) {
  FakeFileSystem files;
  files.Put(kIni, "old\r\nold.txt\r\n");
  files.FullDisk.insert("C:\\caps");
  EXPECT_FALSE(WriteDefaults(files, kIni, {"new", "new.txt"}));
  EXPECT_EQ(files.Content(kIni), "old\r\nold.txt\r\n");
}

}  // namespace
}  // namespace capsmith

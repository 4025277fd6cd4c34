#pragma once
// What every FileSystem keeps to (see platform/file_system.h), run against each
// implementation. A test program names the ones it covers, then includes this once:
//
//   using FileSystemImplementations = capsmith::contract::Implementations<PosixFiles>;
//   #include "contract/file_system_contract.h"
//
// The suite is then FileSystemContract/<Name>. An implementation's adapter makes a fresh,
// empty directory for each test and looks at it from outside, as another program would:
//
//   static const char* Name();
//   bool Ready();                               // set up as it should be
//   FileSystem& Files();
//   std::string Path(const std::string& name);  // in the test's directory
//   std::string MissingDirectoryPath();         // a file in a directory that is not there
//   void Put(const std::string& path, const std::string& bytes);
//   std::optional<std::string> Read(const std::string& path);  // nullopt: no such file
//   std::set<std::string> Names();              // what the test's directory holds
//   void MakeReadOnly(const std::string& path);
//   void MakeDirectory(const std::string& path);
//   std::size_t LongestName();                  // the longest file name allowed there
//   bool FailWritesPartWay(bool on);            // as on a full disk; false: not possible here
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "contract/contract_support.h"
#include "platform/file_system.h"

namespace capsmith::contract {

template <class Adapter>
class FileSystemContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Env.Ready()) << "the implementation under test could not be set up"; }
  FileSystem& Files() { return Env.Files(); }

  // Appends one block in the three steps of the text stage.
  Status Append(const std::string& path, const std::string& block) {
    std::unique_ptr<OpenFile> file;
    if (Status s = Files().OpenAppend(path, file); !s.Ok()) return s;
    if (Status s = file->Write(block); !s.Ok()) return s;
    return file->Close();
  }

  Adapter Env;
};

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, AppendCreatesAMissingFileAndOnlyEverAddsToIt) {
  const std::string path = this->Env.Path("screen.TXT");
  for (const char* block : {"first\r\n", "", "second\r\n"})
    ASSERT_TRUE(this->Append(path, block).Ok()) << block;
  EXPECT_EQ(this->Env.Read(path), "first\r\nsecond\r\n");
  std::uint64_t length = 0;
  ASSERT_TRUE(this->Files().FileLength(path, length).Ok());
  EXPECT_EQ(length, 15u);

  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(this->Files().OpenAppend(path, file).Ok());
  ASSERT_TRUE(file->Close().Ok());
  EXPECT_FALSE(file->Write("after close").Ok());
  EXPECT_FALSE(file->Close().Ok());
  EXPECT_EQ(this->Env.Read(path), "first\r\nsecond\r\n");
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"screen.TXT"});
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations,
              ReplacementIsSeenOnlyOnceClosedAndLeavesNothingBeside) {
  const std::string path = this->Env.Path("xcapt32.ini");
  this->Env.Put(path, "old content\r\n");
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(this->Files().OpenReplace(path, file).Ok());
  ASSERT_TRUE(file->Write("line 1\r\n").Ok());
  EXPECT_EQ(this->Env.Read(path), "old content\r\n");
  ASSERT_TRUE(file->Write("line 2\r\n").Ok());
  EXPECT_EQ(this->Env.Read(path), "old content\r\n");
  ASSERT_TRUE(file->Close().Ok());
  EXPECT_EQ(this->Env.Read(path), "line 1\r\nline 2\r\n");
  EXPECT_FALSE(file->Write("after close").Ok());
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"xcapt32.ini"});

  // Thrown away without Close: the old file stays, and nothing else is left.
  ASSERT_TRUE(this->Files().OpenReplace(path, file).Ok());
  ASSERT_TRUE(file->Write("abandoned").Ok());
  file.reset();
  EXPECT_EQ(this->Env.Read(path), "line 1\r\nline 2\r\n");
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"xcapt32.ini"});

  // A file that was not there is made.
  ASSERT_TRUE(this->Files().WriteWhole(this->Env.Path("screen1.BMP"), {"BM", "", "rest"}).Ok());
  EXPECT_EQ(this->Env.Read(this->Env.Path("screen1.BMP")), "BMrest");
  EXPECT_EQ(this->Env.Names(), (std::set<std::string>{"screen1.BMP", "xcapt32.ini"}));
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, ReplaceKeepsOldFileOnFailure) {
  const std::string path = this->Env.Path("screen1.BMP");
  this->Env.Put(path, "the old picture");
  if (!this->Env.FailWritesPartWay(true)) GTEST_SKIP() << "writes cannot be made to fail here";
  const Status failed = this->Files().WriteWhole(path, std::string(100000, 'x'));
  this->Env.FailWritesPartWay(false);
  EXPECT_FALSE(failed.Ok());
  EXPECT_FALSE(failed.Description.empty());
  EXPECT_EQ(this->Env.Read(path), "the old picture");
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"screen1.BMP"});
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, AppendFailingPartWayLeavesTheOldEnd) {
  const std::string path = this->Env.Path("screen.TXT");
  this->Env.Put(path, "earlier\r\n");
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(this->Files().OpenAppend(path, file).Ok());
  if (!this->Env.FailWritesPartWay(true)) GTEST_SKIP() << "writes cannot be made to fail here";
  const Status failed = file->Write(std::string(100000, 'x'));
  this->Env.FailWritesPartWay(false);
  EXPECT_FALSE(failed.Ok());
  static_cast<void>(file->Close());  // what the file holds is the test, not how it closed
  EXPECT_EQ(this->Env.Read(path), "earlier\r\n");
}

// The Windows program's rule, kept on every system: a read-only file is neither
// appended to, replaced nor deleted, and the refusal comes at once.
CONTRACT_TEST(FileSystemContract, FileSystemImplementations, ReadOnlyFileIsRefusedAtTheCallAndStaysAsItWas) {
  const std::string path = this->Env.Path("locked1.BMP");
  this->Env.Put(path, "keep");
  this->Env.MakeReadOnly(path);
  std::unique_ptr<OpenFile> file;
  const Status appended = this->Files().OpenAppend(path, file);
  EXPECT_FALSE(appended.Ok());
  EXPECT_FALSE(file);
  const Status replaced = this->Files().OpenReplace(path, file);
  EXPECT_FALSE(replaced.Ok());
  EXPECT_FALSE(file);
  EXPECT_FALSE(this->Files().Delete(path).Ok());
  EXPECT_FALSE(this->Files().IsMissing(appended));
  EXPECT_FALSE(this->Files().IsMissing(replaced));
  EXPECT_EQ(this->Env.Read(path), "keep");
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"locked1.BMP"});

  std::string bytes;
  ASSERT_TRUE(this->Files().ReadUpTo(path, 100, bytes).Ok());
  EXPECT_EQ(bytes, "keep");
  std::uint64_t length = 0;
  ASSERT_TRUE(this->Files().FileLength(path, length).Ok());
  EXPECT_EQ(length, 4u);
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, DirectoryInAFilesPlaceIsNeverTakenForOne) {
  const std::string path = this->Env.Path("screen2.BMP");
  this->Env.MakeDirectory(path);
  std::unique_ptr<OpenFile> file;
  std::string bytes;
  std::uint64_t length = 7;
  const Status results[] = {
      this->Files().OpenAppend(path, file),   this->Files().OpenReplace(path, file),
      this->Files().WriteWhole(path, "x"),    this->Files().ReadUpTo(path, 100, bytes),
      this->Files().FileLength(path, length), this->Files().Delete(path),
  };
  for (const Status& s : results) {
    EXPECT_FALSE(s.Ok());
    EXPECT_FALSE(this->Files().IsMissing(s)) << s.Description;
  }
  EXPECT_FALSE(file);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(this->Env.Read(path), std::nullopt);
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"screen2.BMP"});
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, MissingFileOrDirectoryIsToldApart) {
  std::string bytes;
  const Status noFile = this->Files().ReadUpTo(this->Env.Path("xcapt32.ini"), 100, bytes);
  const Status noDirectory = this->Files().ReadUpTo(this->Env.MissingDirectoryPath(), 100, bytes);
  EXPECT_FALSE(noFile.Ok());
  EXPECT_FALSE(noDirectory.Ok());
  EXPECT_TRUE(this->Files().IsMissing(noFile)) << noFile.Description;
  EXPECT_TRUE(this->Files().IsMissing(noDirectory)) << noDirectory.Description;
  EXPECT_FALSE(this->Files().IsMissing(Status::Success()));
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, ReadingStopsAtTheLimit) {
  const std::string path = this->Env.Path("xcapt32.ini");
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  this->Env.Put(path, content);
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537},
                            content.size(), content.size() + 1}) {
    std::string bytes = "stale";
    ASSERT_TRUE(this->Files().ReadUpTo(path, limit, bytes).Ok()) << limit;
    EXPECT_TRUE(bytes == content.substr(0, limit)) << limit << ": " << bytes.size() << " bytes";
  }
  this->Env.Put(path, "");
  std::string bytes = "stale";
  ASSERT_TRUE(this->Files().ReadUpTo(path, 100, bytes).Ok());
  EXPECT_EQ(bytes, "");
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, FailuresCarryTheSystemsDescription) {
  const std::string missing = this->Env.MissingDirectoryPath();
  std::unique_ptr<OpenFile> file;
  std::string bytes = "stale";
  std::uint64_t length = 7;
  const Status results[] = {
      this->Files().OpenAppend(missing, file),
      this->Files().OpenReplace(missing, file),
      this->Files().WriteWhole(missing, "x"),
      this->Files().ReadUpTo(missing, 100, bytes),
      this->Files().FileLength(missing, length),
      this->Files().Delete(missing),
      this->Files().OpenAppend("", file),
      this->Files().OpenReplace("", file),
      this->Files().NotOpenFailure(),
      this->Files().EndOfFileFailure(),
  };
  for (const Status& s : results) {
    EXPECT_FALSE(s.Ok());
    EXPECT_FALSE(s.Description.empty()) << s.Code;
    if (!s.Description.empty()) {
      EXPECT_NE(s.Description.back(), '\n') << s.Code;
      EXPECT_NE(s.Description.back(), '\r') << s.Code;
    }
  }
  EXPECT_FALSE(file);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(this->Env.Names().empty());
}

// The temporary file beside a replaced one must not be named after it: a name as long as
// the system allows is replaced like any other.
CONTRACT_TEST(FileSystemContract, FileSystemImplementations, LongestNameIsWrittenReplacedAndAppended) {
  const std::string name = std::string(this->Env.LongestName() - 5, 'n') + "1.BMP";
  const std::string path = this->Env.Path(name);
  ASSERT_TRUE(this->Files().WriteWhole(path, "first").Ok());
  ASSERT_TRUE(this->Files().WriteWhole(path, "second").Ok());
  ASSERT_TRUE(this->Append(path, " and more").Ok());
  EXPECT_EQ(this->Env.Read(path), "second and more");
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{name});
}

CONTRACT_TEST(FileSystemContract, FileSystemImplementations, DeleteRemovesAFileOnce) {
  const std::string path = this->Env.Path("screen3.BMP");
  this->Env.Put(path, "BM");
  ASSERT_TRUE(this->Files().Delete(path).Ok());
  EXPECT_EQ(this->Env.Read(path), std::nullopt);
  const Status again = this->Files().Delete(path);
  EXPECT_FALSE(again.Ok());
  EXPECT_TRUE(this->Files().IsMissing(again)) << again.Description;
  std::uint64_t length = 7;
  EXPECT_FALSE(this->Files().FileLength(path, length).Ok());
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(this->Env.Names().empty());
}

// A directory to keep things in: made when missing, taken when there, usable for files;
// nothing that is not a directory is taken for one.
CONTRACT_TEST(FileSystemContract, FileSystemImplementations,
              PrivateDirectoryIsMadeOnceAndOnlyADirectoryIsOne) {
  const std::string probe = this->Env.Path("x");
  const std::string separator = probe.substr(probe.size() - 2, 1);
  const std::string dir = this->Env.Path("kept");
  ASSERT_TRUE(this->Files().MakePrivateDirectory(dir).Ok());
  ASSERT_TRUE(this->Files().MakePrivateDirectory(dir).Ok());
  EXPECT_EQ(this->Env.Names(), std::set<std::string>{"kept"});
  const std::string inside = dir + separator + "xcapt32.kept.txt";
  ASSERT_TRUE(this->Files().WriteWhole(inside, "kept texts").Ok());
  EXPECT_EQ(this->Env.Read(inside), "kept texts");

  const std::string file = this->Env.Path("a file");
  this->Env.Put(file, "not a directory");
  EXPECT_FALSE(this->Files().MakePrivateDirectory(file).Ok());
  EXPECT_EQ(this->Env.Read(file), "not a directory");
}

}  // namespace capsmith::contract

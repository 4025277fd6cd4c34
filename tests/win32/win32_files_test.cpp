// The Win32 file system and the small translations of the backend, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_printer.h"

namespace capsmith::win32 {
namespace {

class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    Dir = std::string(temp) + "capsmith-files-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(Dir.c_str(), nullptr);
  }
  void TearDown() override {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((Dir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string path = Dir + "\\" + data.cFileName;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    RemoveDirectoryA(Dir.c_str());
  }
  std::string Path(const char* name) const { return Dir + "\\" + name; }
  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(Files.ReadUpTo(path, 1 << 20, bytes).Ok()) << path;
    return bytes;
  }
  int FilesInDir() {
    int count = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((Dir + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return count;
  }

  std::string Dir;
  Win32FileSystem Files;
};

TEST_F(Win32FileSystemTest, AppendCreatesAndAppendsAndNeverTruncates) {
  const std::string path = Path("screen.TXT");
  for (const char* block : {"first\r\n", "second\r\n"}) {
    std::unique_ptr<OpenFile> file;
    ASSERT_TRUE(Files.OpenAppend(path, file).Ok());
    ASSERT_TRUE(file->Write(block).Ok());
    ASSERT_TRUE(file->Close().Ok());
  }
  EXPECT_EQ(Read(path), "first\r\nsecond\r\n");
  std::uint64_t length = 0;
  ASSERT_TRUE(Files.FileLength(path, length).Ok());
  EXPECT_EQ(length, 15u);
}

TEST_F(Win32FileSystemTest, ReplacingPutsTheNewFileInPlaceOnlyWhenComplete) {
  const std::string path = Path("xcapt32.ini");
  ASSERT_TRUE(Files.WriteWhole(path, "old\r\n").Ok());
  ASSERT_TRUE(Files.WriteWhole(path, "new line 1\r\nnew line 2\r\n").Ok());
  EXPECT_EQ(Read(path), "new line 1\r\nnew line 2\r\n");

  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files.OpenReplace(path, file).Ok());
  ASSERT_TRUE(file->Write("half").Ok());
  EXPECT_EQ(Read(path), "new line 1\r\nnew line 2\r\n") << "visible before Close";
  file.reset();  // thrown away
  EXPECT_EQ(Read(path), "new line 1\r\nnew line 2\r\n");
  EXPECT_EQ(FilesInDir(), 1) << "a temporary file was left behind";
}

TEST_F(Win32FileSystemTest, FailuresCarryTheSystemsCodeAndText) {
  struct Case {
    const char* What;
    Status Got;
    int Code;
  };
  const std::string readOnly = Path("locked1.BMP");
  ASSERT_TRUE(Files.WriteWhole(readOnly, "keep").Ok());
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  std::unique_ptr<OpenFile> file;
  std::string bytes;
  const Case cases[] = {
      {"append into a missing directory", Files.OpenAppend(Path("no such dir\\screen.TXT"), file),
       ERROR_PATH_NOT_FOUND},
      {"replace into a missing directory", Files.WriteWhole(Path("no such dir\\x.ini"), "x"),
       ERROR_PATH_NOT_FOUND},
      {"replace a read-only file", Files.WriteWhole(readOnly, "new"), ERROR_ACCESS_DENIED},
      {"read a missing file", Files.ReadUpTo(Path("missing.ini"), 100, bytes), ERROR_FILE_NOT_FOUND},
      {"delete a missing file", Files.Delete(Path("missing.BMP")), ERROR_FILE_NOT_FOUND},
      {"a step on a file not open", Files.NotOpenFailure(), ERROR_INVALID_HANDLE},
      {"reading past the end", Files.EndOfFileFailure(), ERROR_HANDLE_EOF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Got.Code, c.Code) << c.What;
    EXPECT_FALSE(c.Got.Description.empty()) << c.What;
    EXPECT_NE(c.Got.Description.back(), '\n') << c.What;
  }
  EXPECT_EQ(Read(readOnly), "keep");
}

TEST_F(Win32FileSystemTest, LengthOfMissingOrPatternNamesFails) {
  std::uint64_t length = 7;
  EXPECT_FALSE(Files.FileLength(Path("screen1.BMP"), length).Ok());
  ASSERT_TRUE(Files.WriteWhole(Path("screen1.BMP"), "x").Ok());
  EXPECT_FALSE(Files.FileLength(Path("screen?.BMP"), length).Ok()) << "a pattern names some other file";
  ASSERT_TRUE(Files.FileLength(Path("screen1.BMP"), length).Ok());
  EXPECT_EQ(length, 1u);
  ASSERT_TRUE(Files.Delete(Path("screen1.BMP")).Ok());
  EXPECT_FALSE(Files.FileLength(Path("screen1.BMP"), length).Ok());
}

TEST(Win32Translations, FilterPairsBecomeNulSeparatedStrings) {
  EXPECT_EQ(DialogFilter("Text (*.txt)|*.txt"), std::string("Text (*.txt)\0*.txt\0\0", 20));
  EXPECT_EQ(DialogFilter("a|b|c|d"), std::string("a\0b\0c\0d\0\0", 9));
}

TEST(Win32Translations, DeviceEntryNamesPrinterDriverAndPort) {
  PrinterDevice device;
  ASSERT_TRUE(ParseDeviceEntry("PDF,winspool,CUPS:PDF", device));
  EXPECT_EQ(device.Name, "PDF");
  EXPECT_EQ(device.Driver, "winspool");
  EXPECT_EQ(device.Port, "CUPS:PDF");
  ASSERT_TRUE(ParseDeviceEntry("HP LaserJet 4, HPPCL5MS , LPT1:", device));
  EXPECT_EQ(device.Name, "HP LaserJet 4");
  EXPECT_EQ(device.Driver, "HPPCL5MS");
  EXPECT_EQ(device.Port, "LPT1:");
  EXPECT_FALSE(ParseDeviceEntry("", device));
  EXPECT_FALSE(ParseDeviceEntry(",winspool,LPT1:", device));
}

}  // namespace
}  // namespace capsmith::win32

// The Win32 file system and the small translations of the backend, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

// The program ended while a picture is written on its own thread (E&xit): the new version
// goes, the old file stays whole, and a replacement that has ended is not touched.
TEST_F(Win32FileSystemTest, EndedHalfWayThroughAReplacementLeavesNothingBehind) {
  const std::string path = Path("screen1.BMP");
  ASSERT_TRUE(Files.WriteWhole(path, "the old picture").Ok());
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files.OpenReplace(path, file).Ok());
  ASSERT_TRUE(file->Write(std::string(1 << 20, 'x')).Ok());
  EXPECT_EQ(FilesInDir(), 2);
  RemoveUnfinishedFiles();
  EXPECT_EQ(FilesInDir(), 1) << "the new version was left";
  EXPECT_EQ(Read(path), "the old picture");
  // What the writing thread does next fails and changes nothing.
  EXPECT_FALSE(file->Write("more").Ok());
  EXPECT_FALSE(file->Close().Ok());
  file.reset();
  EXPECT_EQ(Read(path), "the old picture");
  ASSERT_TRUE(Files.WriteWhole(path, "the new picture").Ok());
  RemoveUnfinishedFiles();
  EXPECT_EQ(Read(path), "the new picture");
  EXPECT_EQ(FilesInDir(), 1);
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

// A device name is not a file: nothing is written to it or read from it.
TEST_F(Win32FileSystemTest, DeviceNamesAreRefused) {
  for (const char* device : {"NUL", "CON", "COM1", "LPT1"}) {
    std::unique_ptr<OpenFile> file;
    std::string bytes = "stale";
    EXPECT_FALSE(Files.OpenAppend(device, file).Ok()) << device;
    EXPECT_FALSE(file) << device;
    EXPECT_FALSE(Files.ReadUpTo(device, 100, bytes).Ok()) << device;
    EXPECT_EQ(bytes, "") << device;
  }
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

// A counting layer under the file system: this program's own imports of WriteFile and
// FlushFileBuffers pointed at wrappers that note each call, for as long as it lives.
class CountingImports {
 public:
  struct Call {
    const char* What;
    HANDLE File;
  };
  CountingImports() {
    Active = this;
    Patch("WriteFile", reinterpret_cast<void*>(&Write), RealWrite_);
    Patch("FlushFileBuffers", reinterpret_cast<void*>(&Flush), RealFlush_);
  }
  ~CountingImports() {
    Restore("WriteFile", RealWrite_);
    Restore("FlushFileBuffers", RealFlush_);
    Active = nullptr;
  }
  bool Patched() const { return RealWrite_ && RealFlush_; }
  std::vector<Call> Calls;

 private:
  static inline CountingImports* Active = nullptr;

  static BOOL WINAPI Write(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    Active->Calls.push_back({"write", h});
    return reinterpret_cast<decltype(&WriteFile)>(Active->RealWrite_)(h, data, size, written, overlapped);
  }
  static BOOL WINAPI Flush(HANDLE h) {
    Active->Calls.push_back({"flush", h});
    return reinterpret_cast<decltype(&FlushFileBuffers)>(Active->RealFlush_)(h);
  }

  // The import address table entry of a KERNEL32 function in this program.
  static void** Slot(const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* nt =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
         ++dll) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0) continue;
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
          return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
    return nullptr;
  }
  static void Patch(const char* function, void* replacement, void*& real) {
    void** slot = Slot(function);
    DWORD old = 0;
    if (!slot || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    real = *slot;
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, old, &old);
  }
  static void Restore(const char* function, void* real) {
    void** slot = Slot(function);
    DWORD old = 0;
    if (!slot || !real || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = real;
    VirtualProtect(slot, sizeof *slot, old, &old);
  }

  void* RealWrite_ = nullptr;
  void* RealFlush_ = nullptr;
};

// Each capture is on disk before the call that wrote it returns: an appended block when
// Write returns, a replacement before it takes the old file's place.
TEST_F(Win32FileSystemTest, WritesAreFlushedBeforeTheCallReturns) {
  const std::string text = Path("screen.TXT");
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files.OpenAppend(text, file).Ok());
  {
    CountingImports counting;
    ASSERT_TRUE(counting.Patched());
    ASSERT_TRUE(file->Write("captured\r\n").Ok());
    ASSERT_EQ(counting.Calls.size(), 2u);
    EXPECT_STREQ(counting.Calls[0].What, "write");
    EXPECT_STREQ(counting.Calls[1].What, "flush");
    EXPECT_EQ(counting.Calls[1].File, counting.Calls[0].File);
  }
  ASSERT_TRUE(file->Close().Ok());

  const std::string bmp = Path("screen1.BMP");
  ASSERT_TRUE(Files.WriteWhole(bmp, "old").Ok());
  ASSERT_TRUE(Files.OpenReplace(bmp, file).Ok());
  CountingImports counting;
  ASSERT_TRUE(file->Write("BM").Ok());
  ASSERT_TRUE(file->Write("rest").Ok());
  EXPECT_EQ(counting.Calls.size(), 2u) << "flushed before it was complete";
  ASSERT_TRUE(file->Close().Ok());
  ASSERT_EQ(counting.Calls.size(), 3u);
  EXPECT_STREQ(counting.Calls[2].What, "flush");
  EXPECT_EQ(counting.Calls[2].File, counting.Calls[0].File);
  EXPECT_EQ(Read(bmp), "BMrest");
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

// The Win32 file system and the small translations of the backend, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_error.h"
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

// A fault layer under the file system: this program's own imports of WriteFile,
// FlushFileBuffers, CloseHandle and GetTempFileNameA pointed at wrappers, for as long as
// it lives. Calls notes each write and flush as it comes; FailNth fails the Nth call of a
// kind (FailNth(kind, -1, ...) every one) with an error of the caller's choosing, after
// the ones before it succeeded. A failed CloseHandle still closes the handle.
class FileImports {
 public:
  enum Kind { kWrite, kFlush, kClose, kTempName, kKinds };
  struct Call {
    const char* What;
    HANDLE File;
  };
  FileImports() {
    Active = this;
    Patch("WriteFile", reinterpret_cast<void*>(&Write), Real_[kWrite]);
    Patch("FlushFileBuffers", reinterpret_cast<void*>(&Flush), Real_[kFlush]);
    Patch("CloseHandle", reinterpret_cast<void*>(&Close), Real_[kClose]);
    Patch("GetTempFileNameA", reinterpret_cast<void*>(&TempName), Real_[kTempName]);
  }
  ~FileImports() {
    Restore("WriteFile", Real_[kWrite]);
    Restore("FlushFileBuffers", Real_[kFlush]);
    Restore("CloseHandle", Real_[kClose]);
    Restore("GetTempFileNameA", Real_[kTempName]);
    Active = nullptr;
  }
  bool Patched() const { return Real_[kWrite] && Real_[kFlush] && Real_[kClose] && Real_[kTempName]; }
  void FailNth(Kind kind, int nth, DWORD error) {
    FailKind_ = kind;
    FailNth_ = nth;
    Error_ = error;
    Failed_ = false;
    for (int& seen : Seen_) seen = 0;
  }
  bool Failed() const { return Failed_; }
  // While paused, calls are passed on without being counted or failed.
  bool Paused = false;
  std::vector<Call> Calls;

 private:
  static inline FileImports* Active = nullptr;

  // Counts the call; true when it is the one to fail (the error is then set).
  static bool Fails(Kind kind) {
    FileImports& self = *Active;
    if (self.Paused) return false;
    const int seen = ++self.Seen_[kind];
    if (kind != self.FailKind_ || (self.FailNth_ != -1 && seen != self.FailNth_)) return false;
    self.Failed_ = true;
    SetLastError(self.Error_);
    return true;
  }
  template <class Function>
  static Function Real(Kind kind) {
    return reinterpret_cast<Function>(Active->Real_[kind]);
  }

  static BOOL WINAPI Write(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (!Active->Paused) Active->Calls.push_back({"write", h});
    if (Fails(kWrite)) {
      if (written) *written = 0;
      return FALSE;
    }
    return Real<decltype(&WriteFile)>(kWrite)(h, data, size, written, overlapped);
  }
  static BOOL WINAPI Flush(HANDLE h) {
    if (!Active->Paused) Active->Calls.push_back({"flush", h});
    if (Fails(kFlush)) return FALSE;
    return Real<decltype(&FlushFileBuffers)>(kFlush)(h);
  }
  static BOOL WINAPI Close(HANDLE h) {
    const bool fail = Fails(kClose);
    const DWORD error = GetLastError();
    const BOOL closed = Real<decltype(&CloseHandle)>(kClose)(h);
    if (!fail) return closed;
    SetLastError(error);
    return FALSE;
  }
  static UINT WINAPI TempName(LPCSTR dir, LPCSTR prefix, UINT unique, LPSTR name) {
    if (Fails(kTempName)) return 0;
    return Real<decltype(&GetTempFileNameA)>(kTempName)(dir, prefix, unique, name);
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

  void* Real_[kKinds] = {};
  int Seen_[kKinds] = {};
  int FailKind_ = kKinds;  // none
  int FailNth_ = 0;
  DWORD Error_ = 0;
  bool Failed_ = false;
};

// Each capture is on disk before the call that wrote it returns: an appended block when
// Write returns, a replacement before it takes the old file's place.
TEST_F(Win32FileSystemTest, WritesAreFlushedBeforeTheCallReturns) {
  const std::string text = Path("screen.TXT");
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files.OpenAppend(text, file).Ok());
  {
    FileImports counting;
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
  FileImports counting;
  ASSERT_TRUE(file->Write("BM").Ok());
  ASSERT_TRUE(file->Write("rest").Ok());
  EXPECT_EQ(counting.Calls.size(), 2u) << "flushed before it was complete";
  ASSERT_TRUE(file->Close().Ok());
  ASSERT_EQ(counting.Calls.size(), 3u);
  EXPECT_STREQ(counting.Calls[2].What, "flush");
  EXPECT_EQ(counting.Calls[2].File, counting.Calls[0].File);
  EXPECT_EQ(Read(bmp), "BMrest");
}

// Every WriteFile, FlushFileBuffers and CloseHandle failing in turn (one per round, after
// the ones before it succeeded), while two texts are appended (the first one makes the
// file) and a picture is made and then replaced: each one's data is in its file exactly
// when the call says it was written, and a failure after the data is in place (a close)
// says so, so that nothing is written twice.
TEST_F(Win32FileSystemTest, EachWriteFlushOrCloseThatFailsLeavesTheDataOnceOrNotAtAll) {
  const std::string text = Path("screen.TXT");
  const std::string bmp = Path("screen1.BMP");
  const char* const kinds[] = {"WriteFile", "FlushFileBuffers", "CloseHandle"};
  for (int kind = FileImports::kWrite; kind <= FileImports::kClose; ++kind) {
    int failures = 0;
    for (int nth = 1; nth < 50; ++nth) {
      SCOPED_TRACE(std::string(kinds[kind]) + " number " + std::to_string(nth) + " fails");
      DeleteFileA(text.c_str());
      DeleteFileA(bmp.c_str());
      FileImports faults;
      ASSERT_TRUE(faults.Patched());
      faults.FailNth(static_cast<FileImports::Kind>(kind), nth, ERROR_IO_DEVICE);
      const auto content = [&](const std::string& path) {
        faults.Paused = true;
        std::string bytes;
        const bool there = Files.ReadUpTo(path, 1 << 20, bytes).Ok();
        faults.Paused = false;
        return there ? bytes : std::string("(none)");
      };
      for (const char* block : {"first\r\n", "second\r\n"}) {
        const std::string before = content(text);
        std::unique_ptr<OpenFile> file;
        Status written = Files.OpenAppend(text, file);
        if (written.Ok()) written = file->Write(block);
        Status closed = file ? file->Close() : Status::Success();
        const std::string after = content(text);
        if (written.Written()) {
          EXPECT_EQ(after, (before == "(none)" ? "" : before) + block)
              << "said written: " << written.Description;
          EXPECT_TRUE(closed.Written()) << "a close after the text was on disk is not a failed write";
        } else {
          EXPECT_TRUE(after == before || (before == "(none)" && after.empty()))
              << "said not written: " << after;
        }
      }
      for (const char* picture : {"BM made", "BM replaced"}) {
        const std::string before = content(bmp);
        const Status written = Files.WriteWhole(bmp, picture);
        if (written.Written())
          EXPECT_EQ(content(bmp), picture) << "said written: " << written.Description;
        else
          EXPECT_EQ(content(bmp), before) << "said not written: " << written.Description;
      }
      faults.Paused = true;
      const int files = FilesInDir();
      faults.Paused = false;
      EXPECT_LE(files, 2) << "a temporary file was left behind";
      if (!faults.Failed()) break;  // fewer than nth such calls
      ++failures;
      if (HasFailure()) return;
    }
    EXPECT_GT(failures, 0) << kinds[kind];
  }
}

// The two a user meets: CloseHandle failing after the appended text was flushed, and
// after the new picture was flushed (it still goes in place).
TEST_F(Win32FileSystemTest, ACloseFailingAfterTheDataIsFlushedIsALandedWrite) {
  const std::string text = Path("screen.TXT");
  std::unique_ptr<OpenFile> file;
  ASSERT_TRUE(Files.OpenAppend(text, file).Ok());
  ASSERT_TRUE(file->Write("on disk\r\n").Ok());
  Status closed;
  {
    FileImports faults;
    faults.FailNth(FileImports::kClose, 1, ERROR_IO_DEVICE);
    closed = file->Close();
  }
  EXPECT_TRUE(closed.Landed);
  EXPECT_EQ(closed.Description, "closing the file failed: " + SystemMessage(ERROR_IO_DEVICE));
  EXPECT_EQ(Read(text), "on disk\r\n");

  const std::string bmp = Path("screen1.BMP");
  ASSERT_TRUE(Files.WriteWhole(bmp, "old").Ok());
  Status replaced;
  {
    FileImports faults;
    faults.FailNth(FileImports::kClose, 1, ERROR_IO_DEVICE);
    replaced = Files.WriteWhole(bmp, "new picture");
    EXPECT_TRUE(faults.Failed());
  }
  EXPECT_TRUE(replaced.Landed) << replaced.Description;
  EXPECT_EQ(Read(bmp), "new picture");
  EXPECT_EQ(FilesInDir(), 2);
}

// Where the folder takes no new file (GetTempFileNameA is refused, as in a read-only
// folder or one whose permissions say so) but the file may be written, the file itself is
// overwritten in place: the same file, cut to the new length; a read-only file, or a file
// that is not there yet, is still refused.
TEST_F(Win32FileSystemTest, AFileItsFolderWillNotTakeANewOneIsOverwrittenInPlace) {
  const std::string bmp = Path("screen1.BMP");
  const std::string locked = Path("locked.BMP");
  ASSERT_TRUE(Files.WriteWhole(bmp, std::string(1000, 'o')).Ok());
  ASSERT_TRUE(Files.WriteWhole(locked, "keep").Ok());
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  const auto identity = [](const std::string& path) {
    HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  };
  const std::uint64_t before = identity(bmp);
  for (DWORD refusal : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_WRITE_PROTECT}}) {
    SCOPED_TRACE(refusal);
    FileImports faults;
    faults.FailNth(FileImports::kTempName, -1, refusal);
    const Status longer = Files.WriteWhole(bmp, {"BM", std::string(3000, 'n')});
    EXPECT_TRUE(longer.Ok()) << longer.Description;
    faults.Paused = true;
    EXPECT_EQ(Read(bmp), "BM" + std::string(3000, 'n'));
    faults.Paused = false;
    const Status shorter = Files.WriteWhole(bmp, {"BM", "short"});
    EXPECT_TRUE(shorter.Ok()) << shorter.Description;
    EXPECT_FALSE(Files.WriteWhole(locked, "x").Ok());
    EXPECT_FALSE(Files.WriteWhole(Path("new.BMP"), "x").Ok());
    faults.Paused = true;
    EXPECT_EQ(Read(bmp), "BMshort");
  }
  EXPECT_EQ(identity(bmp), before) << "a new file took the old one's place";
  EXPECT_EQ(Read(locked), "keep");
  EXPECT_EQ(FilesInDir(), 2);
}

// Windows' links (reparse points) on a path, as the system would report them: here a
// test's own answers (Wine makes none), with plain files and folders behind them.
class PlantedLinks : public LinkQueries {
 public:
  struct Link {
    std::string Owner;  // SID bytes; "me" is the program's user
    bool Dangling = false;
  };
  std::map<std::string, Link> Links;
  std::map<std::string, std::string> FolderOwners;  // of the folders that hold them

  bool Entry(const std::string& path, DWORD& attributes, DWORD& tag) override {
    if (!LinkQueries::Entry(path, attributes, tag) && !Links.count(path)) return false;
    if (Links.count(path)) {
      attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      tag = 0xA000000C;  // a symbolic link
    }
    return true;
  }
  bool Owner(const std::string& path, std::string& sid) override {
    if (Links.count(path)) {
      sid = Links[path].Owner;
    } else {
      const auto it = FolderOwners.find(path);
      sid = it == FolderOwners.end() ? "me" : it->second;
    }
    return true;
  }
  std::string User() override { return "me"; }
  bool TargetExists(const std::string& path) override { return !Links.count(path) || !Links[path].Dangling; }
};

// A link another user planted in our folder (a file's, or a folder's on the way) is not
// followed by any call; ours, the system's, and the folder owner's own are; no file is
// made through a link that names nothing.
TEST_F(Win32FileSystemTest, LinksAnotherUserPlantedAreNeverFollowed) {
  auto queries = std::make_unique<PlantedLinks>();
  PlantedLinks& links = *queries;
  Win32FileSystem files(std::move(queries));
  CreateDirectoryA(Path("sub").c_str(), nullptr);
  CreateDirectoryA(Path("theirs").c_str(), nullptr);
  for (const char* name :
       {"screen.TXT", "shot1.BMP", "sub\\secret.ini", "mine.TXT", "system.TXT", "theirs\\link.TXT"})
    ASSERT_TRUE(Files.WriteWhole(Path(name), "what the link names").Ok()) << name;
  const std::string system(reinterpret_cast<const char*>("\x01\x01\0\0\0\0\0\x05\x12\0\0\0"), 12);
  links.Links[Path("screen.TXT")] = {"other"};
  links.Links[Path("shot1.BMP")] = {"other"};
  links.Links[Path("sub")] = {"other"};  // a junction on the way
  links.Links[Path("mine.TXT")] = {"me"};
  links.Links[Path("system.TXT")] = {system};
  links.Links[Path("theirs\\link.TXT")] = {"other"};
  links.FolderOwners[Path("theirs")] = "other";
  links.Links[Path("dangling.TXT")] = {"me", true};

  for (const char* name : {"screen.TXT", "shot1.BMP", "sub\\secret.ini", "sub\\new.TXT"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<OpenFile> file;
    std::string bytes = "stale";
    std::uint64_t length = 7;
    const Status results[] = {
        files.OpenAppend(Path(name), file),   files.OpenReplace(Path(name), file),
        files.WriteWhole(Path(name), "BM"),   files.ReadUpTo(Path(name), 100, bytes),
        files.FileLength(Path(name), length),
    };
    for (const Status& s : results) {
      EXPECT_FALSE(s.Ok());
      EXPECT_FALSE(files.IsMissing(s)) << s.Description;
    }
    EXPECT_FALSE(file);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(length, 0u) << "the overwrite question would ask about another file";
  }
  EXPECT_FALSE(files.Delete(Path("sub\\secret.ini")).Ok());
  for (const char* name : {"screen.TXT", "shot1.BMP", "sub\\secret.ini"})
    EXPECT_EQ(Read(Path(name)), "what the link names");
  EXPECT_EQ(FilesInDir(), 4);

  for (const char* name : {"mine.TXT", "system.TXT", "theirs\\link.TXT"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<OpenFile> file;
    ASSERT_TRUE(files.OpenAppend(Path(name), file).Ok());
    ASSERT_TRUE(file->Write(" and more").Ok());
    ASSERT_TRUE(file->Close().Ok());
    EXPECT_EQ(Read(Path(name)), "what the link names and more");
  }
  std::unique_ptr<OpenFile> file;
  EXPECT_FALSE(files.OpenAppend(Path("dangling.TXT"), file).Ok());
  EXPECT_FALSE(files.WriteWhole(Path("dangling.TXT"), "x").Ok());
  EXPECT_EQ(GetFileAttributesA(Path("dangling.TXT").c_str()), INVALID_FILE_ATTRIBUTES) << "a file was made";
  // A planted link itself may be deleted: that removes the link, not what it names.
  EXPECT_TRUE(files.Delete(Path("shot1.BMP")).Ok());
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

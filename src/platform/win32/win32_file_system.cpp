#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include <vector>

#include "platform/win32/win32_error.h"

namespace capsmith::win32 {
namespace {

// One open handle, closed on every path.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : H_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool Valid() const { return H_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return H_; }
  BOOL Close() {
    if (!Valid()) return TRUE;
    const BOOL closed = CloseHandle(H_);
    H_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE H_;
};

Status WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return LastErrorStatus();
    if (written == 0) return ErrorStatus(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
  return Status::Success();
}

// What a name refers to when it is not a file on a disk (a device such as LPT1 or NUL,
// a pipe): refused, as nothing that is not a file is written or read.
Status RefuseUnlessDiskFile(HANDLE h) {
  return GetFileType(h) == FILE_TYPE_DISK ? Status::Success() : ErrorStatus(ERROR_ACCESS_DENIED);
}

// A directory or a read-only file in the place of a file to write: refused before any
// other step, as opening it for writing would be.
Status RefuseUnwritable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return ErrorStatus(ERROR_ACCESS_DENIED);
  return Status::Success();
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) {
    // "C:name" lies in the current directory of drive C.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
  }
  // Keep the separator of a root ("C:\", "\"), which names a directory only with it.
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// A new empty file beside path, to be put in its place once complete.
Status CreateSibling(const std::string& path, std::string& tempPath) {
  char buffer[MAX_PATH + 1] = {};
  const std::string dir = DirectoryOf(path);
  if (path.empty() || path.back() == '\\' || path.back() == '/')
    return ErrorStatus(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
  const DWORD attributes = GetFileAttributesA(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrorStatus(ERROR_PATH_NOT_FOUND);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ErrorStatus(ERROR_DIRECTORY);
  if (!GetTempFileNameA(dir.c_str(), "cap", 0, buffer)) return LastErrorStatus();
  tempPath = buffer;
  return Status::Success();
}

using MoveFileExFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

MoveFileExFn MoveFileExFunction() {
  static const MoveFileExFn fn = reinterpret_cast<MoveFileExFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "MoveFileExA")));
  return fn;
}

class ReplacingFile;

// The new versions being written, for a program ended in the middle of one: a picture is
// written on a thread of its own while E&xit may be chosen. The lock is held while one
// leaves the list (its handle closed, its file moved into place or deleted), so that the
// end of the program finds each either still unfinished or done.
class Unfinished {
 public:
  static Unfinished& All() {
    static Unfinished all;
    return all;
  }
  CRITICAL_SECTION& Lock() { return Lock_; }
  std::vector<ReplacingFile*>& Files() { return Files_; }

 private:
  Unfinished() { InitializeCriticalSection(&Lock_); }
  CRITICAL_SECTION Lock_;
  std::vector<ReplacingFile*> Files_;
};

class Locked {
 public:
  Locked() { EnterCriticalSection(&Unfinished::All().Lock()); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() { LeaveCriticalSection(&Unfinished::All().Lock()); }
};

// The new version of a file, written beside it and moved into its place by Close().
class ReplacingFile : public OpenFile {
 public:
  ReplacingFile(std::string path, std::string tempPath, HANDLE h)
      : Path_(std::move(path)), TempPath_(std::move(tempPath)), File_(h) {
    const Locked locked;
    Unfinished::All().Files().push_back(this);
  }
  ~ReplacingFile() override {
    const Locked locked;
    if (!Done_) Discard();
    Forget();
  }
  Status Write(std::string_view bytes) override {
    if (Done_) return ErrorStatus(ERROR_INVALID_HANDLE);
    return WriteAll(File_.Get(), bytes);
  }
  Status Close() override {
    if (Done_) return ErrorStatus(ERROR_INVALID_HANDLE);
    // On the disk before it takes the old file's place.
    Status status = FlushFileBuffers(File_.Get()) ? Status::Success() : LastErrorStatus();
    const Locked locked;
    if (Done_) return ErrorStatus(ERROR_INVALID_HANDLE);  // discarded meanwhile: the program ends
    Done_ = true;
    if (!File_.Close() && status.Ok()) status = LastErrorStatus();
    if (status.Ok()) status = PutInPlace(TempPath_, Path_);
    if (!status.Ok()) DeleteFileA(TempPath_.c_str());
    Forget();
    return status;
  }
  // Under the lock: the new version goes, the old file stays as it was.
  void Discard() {
    Done_ = true;
    File_.Close();
    DeleteFileA(TempPath_.c_str());
  }

 private:
  void Forget() {
    std::vector<ReplacingFile*>& files = Unfinished::All().Files();
    for (auto it = files.begin(); it != files.end(); ++it)
      if (*it == this) {
        files.erase(it);
        break;
      }
  }

  std::string Path_;
  std::string TempPath_;
  Handle File_;
  bool Done_ = false;
};

// Appends; a write that fails part-way is cut off again, so the file keeps its old end.
class AppendingFile : public OpenFile {
 public:
  explicit AppendingFile(HANDLE h) : File_(h) {}
  Status Write(std::string_view bytes) override { return WritePieces({bytes}); }
  Status WritePieces(const std::vector<std::string_view>& pieces) override {
    if (!File_.Valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    LONG high = 0;
    const DWORD low = SetFilePointer(File_.Get(), 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return LastErrorStatus();
    Status status;
    for (std::string_view piece : pieces) {
      status = WriteAll(File_.Get(), piece);
      if (!status.Ok()) break;
    }
    // On the disk before the clipboard lets go of its only other copy.
    if (status.Ok() && !FlushFileBuffers(File_.Get())) status = LastErrorStatus();
    if (!status.Ok()) {
      LONG backHigh = high;
      SetFilePointer(File_.Get(), static_cast<LONG>(low), &backHigh, FILE_BEGIN);
      SetEndOfFile(File_.Get());
    }
    return status;
  }
  Status Close() override {
    if (!File_.Valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    return File_.Close() ? Status::Success() : LastErrorStatus();
  }

 private:
  Handle File_;
};

}  // namespace

Status PutInPlace(const std::string& from, const std::string& to) {
  // OpenReplace refused a read-only file already; this is for one made read-only
  // meanwhile (Windows' MoveFileEx refuses it too; Wine's does not).
  if (Status s = RefuseUnwritable(to); !s.Ok()) return s;
  if (const MoveFileExFn moveEx = MoveFileExFunction()) {
    if (moveEx(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Status::Success();
    // Windows 95 exports MoveFileExA but does not implement it.
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return LastErrorStatus();
  }
  if (!DeleteFileA(to.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return LastErrorStatus();
  return MoveFileA(from.c_str(), to.c_str()) ? Status::Success() : LastErrorStatus();
}

Status Win32FileSystem::OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  if (path.empty()) return ErrorStatus(ERROR_PATH_NOT_FOUND);
  // Windows refuses to write a read-only file; Wine run as root would not.
  if (Status s = RefuseUnwritable(path); !s.Ok()) return s;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrorStatus();
  if (Status s = RefuseUnlessDiskFile(h); !s.Ok()) {
    CloseHandle(h);
    return s;
  }
  file = std::make_unique<AppendingFile>(h);
  return Status::Success();
}

void RemoveUnfinishedFiles() {
  const Locked locked;
  for (ReplacingFile* file : Unfinished::All().Files()) file->Discard();
  Unfinished::All().Files().clear();
}

Status Win32FileSystem::OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  if (Status s = RefuseUnwritable(path); !s.Ok()) return s;
  std::string tempPath;
  if (Status s = CreateSibling(path, tempPath); !s.Ok()) return s;
  HANDLE h = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const Status failure = LastErrorStatus();
    DeleteFileA(tempPath.c_str());
    return failure;
  }
  file = std::make_unique<ReplacingFile>(path, tempPath, h);
  return Status::Success();
}

Status Win32FileSystem::ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastErrorStatus();
  if (Status s = RefuseUnlessDiskFile(file.Get()); !s.Ok()) return s;
  char buffer[65536];
  while (bytes.size() < maxBytes) {
    const std::size_t want =
        maxBytes - bytes.size() < sizeof buffer ? maxBytes - bytes.size() : sizeof buffer;
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, static_cast<DWORD>(want), &got, nullptr)) {
      bytes.clear();
      return LastErrorStatus();
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return Status::Success();
}

Status Win32FileSystem::FileLength(const std::string& path, std::uint64_t& length) {
  length = 0;
  // FindFirstFile sees files that others hold open, unlike CreateFile; a pattern would
  // find some other file.
  if (path.empty() || path.find_first_of("*?") != std::string::npos) return ErrorStatus(ERROR_INVALID_NAME);
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return LastErrorStatus();
  FindClose(find);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorStatus(ERROR_ACCESS_DENIED);
  length = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return Status::Success();
}

Status Win32FileSystem::Delete(const std::string& path) {
  // Windows refuses a read-only file itself; Wine does not.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ErrorStatus(ERROR_ACCESS_DENIED);
  return DeleteFileA(path.c_str()) ? Status::Success() : LastErrorStatus();
}

bool Win32FileSystem::IsMissing(const Status& failure) const {
  return failure.Code == ERROR_FILE_NOT_FOUND || failure.Code == ERROR_PATH_NOT_FOUND;
}

Status Win32FileSystem::NotOpenFailure() const { return ErrorStatus(ERROR_INVALID_HANDLE); }
Status Win32FileSystem::EndOfFileFailure() const { return ErrorStatus(ERROR_HANDLE_EOF); }

}  // namespace capsmith::win32

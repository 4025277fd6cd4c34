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

// A step after the data reached its place failed: the write itself is done.
Status FailedAfterLanding(const char* step, DWORD code) {
  return Status::AfterLanding(static_cast<int>(code), std::string(step) + " failed: " + SystemMessage(code));
}

DWORD LastErrorOr(DWORD fallback) {
  const DWORD code = GetLastError();
  return code == ERROR_SUCCESS ? fallback : code;
}

Status ForeignLink() {
  return Status::Failure(ERROR_ACCESS_DENIED, "Not following a link (reparse point) that another user owns.");
}
Status LinkToNothing() {
  return Status::Failure(ERROR_ACCESS_DENIED,
                         "Not making a file through a link (reparse point) that names none.");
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

// The new version of a file, written beside it and moved into its place by Close().
class ReplacingFile;

// What a program ended in the middle of a write would leave: a picture is written on a
// thread of its own while E&xit may be chosen. The new versions being written, and the
// files being overwritten in place, whose old content is already going. The lock is held
// while a new version leaves the list (its handle closed, its file moved into place or
// deleted), so that the end of the program finds each either unfinished or done.
class Unfinished {
 public:
  static Unfinished& All() {
    static Unfinished all;
    return all;
  }
  CRITICAL_SECTION& Lock() { return Lock_; }
  std::vector<ReplacingFile*>& Files() { return Files_; }
  LONG InPlace = 0;  // under the lock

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
    Forget();
    if (!status.Ok()) {
      File_.Close();
      DeleteFileA(TempPath_.c_str());
      return status;
    }
    // Complete on the disk: a handle that fails to close does not undo that, and the new
    // version still goes in place if it can.
    const DWORD closeFailed = File_.Close() ? ERROR_SUCCESS : LastErrorOr(ERROR_GEN_FAILURE);
    status = PutInPlace(TempPath_, Path_);
    if (!status.Ok()) {
      DeleteFileA(TempPath_.c_str());
      return status;
    }
    if (closeFailed != ERROR_SUCCESS) return FailedAfterLanding("closing the file", closeFailed);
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

void InPlaceWriting(bool writing) {
  const Locked locked;
  Unfinished::All().InPlace += writing ? 1 : -1;
}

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
    const bool allWritten = status.Ok();
    if (status.Ok() && !FlushFileBuffers(File_.Get())) status = LastErrorStatus();
    if (!status.Ok()) {
      LONG backHigh = high;
      SetFilePointer(File_.Get(), static_cast<LONG>(low), &backHigh, FILE_BEGIN);
      // It cannot be taken back: a whole block stays in the file (and must not be
      // written again), a part of one is what it is.
      if (!SetEndOfFile(File_.Get()) && allWritten)
        return FailedAfterLanding("flushing the file", status.Code);
    }
    return status;
  }
  Status Close() override {
    if (!File_.Valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    // Every block written is on the disk already.
    return File_.Close() ? Status::Success()
                         : FailedAfterLanding("closing the file", LastErrorOr(ERROR_GEN_FAILURE));
  }

 private:
  Handle File_;
};

// The file itself, overwritten from its start, where its folder takes no new file. Its old
// content is gone from the first write on: the room for the new one is claimed first,
// so that a full disk at least changes nothing.
class InPlaceFile : public OpenFile {
 public:
  explicit InPlaceFile(HANDLE h) : File_(h) {}
  ~InPlaceFile() override {
    if (Writing_) InPlaceWriting(false);
  }
  Status Reserve(std::uint64_t totalBytes) override {
    if (!File_.Valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    DWORD high = 0;
    const DWORD low = GetFileSize(File_.Get(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return LastErrorStatus();
    const std::uint64_t size = (std::uint64_t{high} << 32) | low;
    if (totalBytes > size) {
      // Grown to the new length (the old bytes untouched), or back to the old one.
      Status grown = MoveTo(totalBytes);
      if (grown.Ok() && !SetEndOfFile(File_.Get())) grown = LastErrorStatus();
      if (!grown.Ok()) {
        // Back to the old length where it can be; the failure to grow is what is told.
        if (MoveTo(size).Ok()) SetEndOfFile(File_.Get());
        static_cast<void>(MoveTo(0));
        return grown;
      }
    }
    return MoveTo(0);
  }
  Status Write(std::string_view bytes) override {
    if (!File_.Valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    if (!Failure_.Ok()) return Failure_;
    // From the first byte on the old content is going: the program does not end until
    // this file is whole again.
    if (!Writing_) {
      Writing_ = true;
      InPlaceWriting(true);
    }
    Failure_ = WriteAll(File_.Get(), bytes);
    return Failure_;
  }
  Status Close() override {
    if (!File_.Valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    Status status = Failure_;
    // The file ends where the new content does.
    if (status.Ok() && !SetEndOfFile(File_.Get())) status = LastErrorStatus();
    if (status.Ok() && !FlushFileBuffers(File_.Get())) status = LastErrorStatus();
    const DWORD closeFailed = File_.Close() ? ERROR_SUCCESS : LastErrorOr(ERROR_GEN_FAILURE);
    if (Writing_) {
      Writing_ = false;
      InPlaceWriting(false);
    }
    if (status.Ok() && closeFailed != ERROR_SUCCESS)
      return FailedAfterLanding("closing the file", closeFailed);
    return status;
  }

 private:
  Status MoveTo(std::uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(File_.Get(), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return LastErrorStatus();
    return Status::Success();
  }

  Handle File_;
  Status Failure_;
  bool Writing_ = false;
};

// The reparse points that lead elsewhere; others (a file kept in the cloud, say) are
// files of their own.
constexpr DWORD kReparseSymlink = 0xA000000C;
constexpr DWORD kReparseMountPoint = 0xA0000003;

// The bytes of a SID: revision, count, authority (6 bytes), count sub-authorities.
std::string SidBytes(const void* sid) {
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::string(reinterpret_cast<const char*>(bytes), 8 + 4 * std::size_t{bytes[1]});
}

// SYSTEM (S-1-5-18) and the Administrators group (S-1-5-32-544): the system itself.
bool IsSystemSid(const std::string& sid) {
  static const unsigned char kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  static const unsigned char kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  return sid == std::string(reinterpret_cast<const char*>(kSystem), sizeof kSystem) ||
         sid == std::string(reinterpret_cast<const char*>(kAdministrators), sizeof kAdministrators);
}

// ADVAPI32's security calls, looked up at run time: Windows 95 has none of them working.
struct SecurityCalls {
  using GetKernelObjectSecurityFn = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD,
                                                  LPDWORD);
  using GetSecurityDescriptorOwnerFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);
  using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
  using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
  GetKernelObjectSecurityFn GetKernelObjectSecurity = nullptr;
  GetSecurityDescriptorOwnerFn GetSecurityDescriptorOwner = nullptr;
  OpenProcessTokenFn OpenProcessToken = nullptr;
  GetTokenInformationFn GetTokenInformation = nullptr;

  static const SecurityCalls& Get() {
    static const SecurityCalls calls = [] {
      SecurityCalls c;
      if (HMODULE advapi = LoadLibraryA("advapi32.dll")) {
        c.GetKernelObjectSecurity = reinterpret_cast<GetKernelObjectSecurityFn>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "GetKernelObjectSecurity")));
        c.GetSecurityDescriptorOwner = reinterpret_cast<GetSecurityDescriptorOwnerFn>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "GetSecurityDescriptorOwner")));
        c.OpenProcessToken = reinterpret_cast<OpenProcessTokenFn>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "OpenProcessToken")));
        c.GetTokenInformation = reinterpret_cast<GetTokenInformationFn>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "GetTokenInformation")));
      }
      return c;
    }();
    return calls;
  }
};

// Where the names of a path begin: after the drive (C:\), the share of a UNC path or a root.
std::size_t FirstName(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':')
    return path.size() >= 3 && (path[2] == '\\' || path[2] == '/') ? 3 : 2;
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    std::size_t pos = path.find_first_of("\\/", 2);                          // after the server
    if (pos != std::string::npos) pos = path.find_first_of("\\/", pos + 1);  // after the share
    return pos == std::string::npos ? path.size() : pos + 1;
  }
  return !path.empty() && (path[0] == '\\' || path[0] == '/') ? 1 : 0;
}

}  // namespace

bool LinkQueries::Entry(const std::string& path, DWORD& attributes, DWORD& reparseTag) {
  attributes = 0;
  reparseTag = 0;
  if (path.find_first_of("*?") != std::string::npos) return false;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) reparseTag = data.dwReserved0;
  return true;
}

bool LinkQueries::Owner(const std::string& path, std::string& sid) {
  sid.clear();
  const SecurityCalls& calls = SecurityCalls::Get();
  if (!calls.GetKernelObjectSecurity || !calls.GetSecurityDescriptorOwner) return false;
  Handle entry(CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr));
  if (!entry.Valid()) return false;
  DWORD needed = 0;
  calls.GetKernelObjectSecurity(entry.Get(), OWNER_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::string descriptor(needed, '\0');
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!calls.GetKernelObjectSecurity(entry.Get(), OWNER_SECURITY_INFORMATION, descriptor.data(), needed,
                                     &needed) ||
      !calls.GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || !owner)
    return false;
  sid = SidBytes(owner);
  return true;
}

std::string LinkQueries::User() {
  const SecurityCalls& calls = SecurityCalls::Get();
  if (!calls.OpenProcessToken || !calls.GetTokenInformation) return {};
  HANDLE token = nullptr;
  if (!calls.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  Handle owned(token);
  char buffer[512];
  DWORD needed = 0;
  if (!calls.GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed)) return {};
  return SidBytes(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

bool LinkQueries::TargetExists(const std::string& path) {
  Handle target(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return target.Valid();
}

Win32FileSystem::Win32FileSystem(std::unique_ptr<LinkQueries> links) : Links_(std::move(links)) {}

// A link is followed when it is ours, the system's, or that of the folder's owner, who
// could put anything there anyway: a folder that other users may write lets them plant
// links where we write.
bool Win32FileSystem::Trusted(const std::string& path) {
  std::string owner;
  if (!Links_->Owner(path, owner)) return false;
  if (IsSystemSid(owner) || owner == Links_->User()) return true;
  std::string folderOwner;
  return Links_->Owner(DirectoryOf(path), folderOwner) && owner == folderOwner;
}

Status Win32FileSystem::CheckLinks(const std::string& path, bool followLast, bool& toNothing) {
  toNothing = false;
  std::size_t start = FirstName(path);
  while (start < path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const bool last = path.find_first_not_of("\\/", end) == std::string::npos;
    if (end > start && (!last || followLast)) {
      const std::string prefix = path.substr(0, end);
      DWORD attributes = 0, tag = 0;
      if (!Links_->Entry(prefix, attributes, tag)) return Status::Success();  // missing from here on
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
          (tag == kReparseSymlink || tag == kReparseMountPoint)) {
        if (!Trusted(prefix)) return ForeignLink();
        if (last) toNothing = !Links_->TargetExists(prefix);
      }
    }
    start = end + 1;
  }
  return Status::Success();
}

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
  bool toNothing = false;
  if (Status s = CheckLinks(path, true, toNothing); !s.Ok()) return s;
  if (toNothing) return LinkToNothing();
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
  for (;;) {
    {
      const Locked locked;
      for (ReplacingFile* file : Unfinished::All().Files()) file->Discard();
      Unfinished::All().Files().clear();
      // A file overwritten in place has lost its old content already: it is finished first.
      if (Unfinished::All().InPlace == 0) return;
    }
    Sleep(10);
  }
}

Status Win32FileSystem::OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  bool toNothing = false;
  if (Status s = CheckLinks(path, true, toNothing); !s.Ok()) return s;
  if (toNothing) return LinkToNothing();
  if (Status s = RefuseUnwritable(path); !s.Ok()) return s;
  std::string tempPath;
  HANDLE h = INVALID_HANDLE_VALUE;
  Status made = CreateSibling(path, tempPath);
  if (made.Ok()) {
    // CREATE_ALWAYS, not TRUNCATE_EXISTING: Wine names a temporary file it could not
    // make, and the folder's refusal then shows here.
    h = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      made = LastErrorStatus();
      DeleteFileA(tempPath.c_str());
    }
  }
  if (made.Ok()) {
    file = std::make_unique<ReplacingFile>(path, tempPath, h);
    return Status::Success();
  }
  // The folder takes no new file, but the file itself may still be written: it is
  // overwritten in place.
  if ((made.Code != ERROR_ACCESS_DENIED && made.Code != ERROR_WRITE_PROTECT) ||
      GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return made;
  h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  if (h == INVALID_HANDLE_VALUE) return made;
  if (Status disk = RefuseUnlessDiskFile(h); !disk.Ok()) {
    CloseHandle(h);
    return disk;
  }
  file = std::make_unique<InPlaceFile>(h);
  return Status::Success();
}

Status Win32FileSystem::ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  bool toNothing = false;
  if (Status s = CheckLinks(path, true, toNothing); !s.Ok()) return s;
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
  bool toNothing = false;
  if (Status s = CheckLinks(path, true, toNothing); !s.Ok()) return s;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return LastErrorStatus();
  FindClose(find);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorStatus(ERROR_ACCESS_DENIED);
  length = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link (one we may follow) is measured by what it names, not by itself.
    Handle target(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD high = 0;
    const DWORD low = target.Valid() ? GetFileSize(target.Get(), &high) : INVALID_FILE_SIZE;
    length = 0;
    if (low == INVALID_FILE_SIZE && (!target.Valid() || GetLastError() != NO_ERROR)) return LastErrorStatus();
    length = (std::uint64_t{high} << 32) | low;
  }
  return Status::Success();
}

Status Win32FileSystem::Delete(const std::string& path) {
  // A link itself may go, but not through another user's folder link.
  bool toNothing = false;
  if (Status s = CheckLinks(path, false, toNothing); !s.Ok()) return s;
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

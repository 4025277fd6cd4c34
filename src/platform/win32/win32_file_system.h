#pragma once
// Files through CreateFileA, paths in the system code page.
#include "platform/file_system.h"

namespace capsmith::win32 {

class Win32FileSystem : public FileSystem {
 public:
  Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  Status ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) override;
  Status FileLength(const std::string& path, std::uint64_t& length) override;
  Status Delete(const std::string& path) override;
  bool IsMissing(const Status& failure) const override;
  Status NotOpenFailure() const override;
  Status EndOfFileFailure() const override;
};

// Puts the file at from in the place of to (which may exist): MoveFileExA where the
// system has it (NT), written through to the disk, DeleteFileA + MoveFileA where it
// does not (Windows 95).
Status PutInPlace(const std::string& from, const std::string& to);

// Removes the new versions still being written beside their files: for a program that
// ends in the middle of one (E&xit while a picture is written on a thread of its own), so
// that no half file is left. The files they were to replace stay as they were.
void RemoveUnfinishedFiles();

}  // namespace capsmith::win32

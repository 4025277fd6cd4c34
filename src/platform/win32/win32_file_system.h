#pragma once
// Files through CreateFileA, paths in the system code page.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace capsmith::win32 {

// What the file system asks Windows about the links (reparse points: symbolic links,
// junctions) on a path. The system's answers by default; a test gives its own.
class LinkQueries {
 public:
  virtual ~LinkQueries() = default;
  // The entry's own attributes and, for a reparse point, its tag (not those of what it
  // names); false when there is no such entry.
  virtual bool Entry(const std::string& path, DWORD& attributes, DWORD& reparseTag);
  // The owner of the entry itself, as the bytes of its SID; false when it cannot be told
  // (Windows 95, a file system without owners, no right to read it).
  virtual bool Owner(const std::string& path, std::string& sid);
  // The user this program runs as, as the bytes of a SID; empty when it cannot be told.
  virtual std::string User();
  // What a link names is there.
  virtual bool TargetExists(const std::string& path);
};

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(std::unique_ptr<LinkQueries> links = std::make_unique<LinkQueries>());
  Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  Status ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) override;
  Status FileLength(const std::string& path, std::uint64_t& length) override;
  Status Delete(const std::string& path) override;
  // In win32_private_directory.cpp.
  Status MakePrivateDirectory(const std::string& path) override;
  bool IsMissing(const Status& failure) const override;
  Status NotOpenFailure() const override;
  Status EndOfFileFailure() const override;

 private:
  // Refuses a path that leads through a link nobody may trust (another user's, in a
  // folder of someone else's); with followLast the last name is looked at too, and
  // toNothing then tells a link there that names nothing.
  Status CheckLinks(const std::string& path, bool followLast, bool& toNothing);
  bool Trusted(const std::string& path);

  std::unique_ptr<LinkQueries> Links_;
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

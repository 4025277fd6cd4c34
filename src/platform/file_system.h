#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace capsmith {

// What every file system keeps to (tests/contract/file_system_contract.h holds each
// implementation to it):
//
// - Only regular files are read, written, measured or deleted. A path that names anything
//   else (a directory, a FIFO, a device, a socket, also through a symbolic link) is refused
//   by the call at once, without blocking and without side effects on what it names.
// - A read-only file is refused by OpenAppend, OpenReplace and Delete at the call itself
//   (not later, at Close) and stays as it was; it can still be read and measured.
//   Read-only is the Windows attribute; on POSIX a file the process may not open for
//   writing, or one without any write permission bit (which root would otherwise ignore).
// - Links are followed only where nobody else could have planted them: a symbolic link
//   (on Windows a reparse point) anywhere on a path is followed only when it belongs to
//   the program's user, to the owner of the folder that holds it, or to the system
//   itself (root; SYSTEM or Administrators). No file is made through a link that names
//   nothing. Delete removes a link itself, never what it names. Refusals are failures
//   like any other, not "missing".
// - Data is on disk when the call that wrote it returns: an appended block when its
//   Write returns (with the entry of a file the append created), a replacing file and its
//   directory entry when its Close returns.
// - A write whose data is on disk in its place, and whose later step fails (closing the
//   file, syncing its folder), reports a Landed failure naming that step: it is done, and
//   is not to be made again. The Close of an appending file loses nothing written before.
// - A replacing file leaves nothing beside the file on any path: a failed or abandoned
//   one is removed, and where the system allows it (POSIX O_TMPFILE) a killed process
//   leaves nothing either. Its temporary name is short, so any name the system allows
//   can be replaced. A replaced file keeps its permission bits.
// - Where the folder refuses the new file (or its renaming) but the file itself may be
//   written, OpenReplace overwrites the file in place instead: room for the new content
//   is reserved before its first byte is changed, so a full disk leaves it as it was; a
//   failure while it is overwritten may leave it part-written, as any overwrite would.
// - Failures carry the platform's code and its own description of it.

// An open file, closed by Close(). Destroyed without Close(), an appending file is
// closed silently and a replacing one is thrown away, leaving the old file as it was.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  virtual ~OpenFile() = default;

  // For an appending file the block is on disk when this returns; a write that fails
  // part-way is taken back, so the file keeps its old end.
  virtual Status Write(std::string_view bytes) = 0;
  // The pieces one after the other as one write: a failure leaves none of them. The
  // plain way joins them first; a file system that can take a failed write back
  // writes them as they are, without that copy.
  virtual Status WritePieces(const std::vector<std::string_view>& pieces) {
    std::string joined;
    for (std::string_view piece : pieces) joined.append(piece);
    return Write(joined);
  }
  // Makes sure the disk has room for a whole content of this many bytes before the first
  // is written, where that matters (a file overwritten in place); a success where not.
  virtual Status Reserve(std::uint64_t totalBytes) {
    (void)totalBytes;
    return Status::Success();
  }
  // For a file opened with OpenReplace this is where the new content takes the old
  // one's place; a failure that is not Landed leaves the old file as it was.
  virtual Status Close() = 0;
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens for appending, creating the file if it is missing.
  virtual Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) = 0;
  // Opens a new, empty version of path: written beside it and put in its place by Close()
  // (or, where only the file may be written, written over it in place).
  virtual Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) = 0;
  // The file's first maxBytes bytes, or all of it when it is shorter.
  virtual Status ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) = 0;
  virtual Status FileLength(const std::string& path, std::uint64_t& length) = 0;
  virtual Status Delete(const std::string& path) = 0;
  // Makes path a directory for this user alone (with any directories missing on its
  // way); succeeds at once when one is there that nobody else may write. Refuses, and
  // leaves alone, anything else at path: a file, a symbolic link or junction, a
  // directory of another user's or one that others may write, so that nothing written
  // there can be redirected or replaced by anyone else.
  virtual Status MakePrivateDirectory(const std::string& path) = 0;
  // True when a failure of this file system says that the file, or a directory on its
  // way, does not exist (as opposed to one that exists but cannot be used).
  virtual bool IsMissing(const Status& failure) const = 0;

  // Replaces the file's whole content, the pieces one after the other, through a new
  // version put in its place: the old file stays intact on failure.
  Status WriteWhole(const std::string& path, std::initializer_list<std::string_view> pieces) {
    std::unique_ptr<OpenFile> file;
    if (Status opened = OpenReplace(path, file); !opened.Ok()) return opened;
    std::uint64_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    if (Status reserved = file->Reserve(total); !reserved.Ok()) return reserved;
    for (std::string_view piece : pieces) {
      if (Status written = file->Write(piece); !written.Ok()) return written;  // thrown away
    }
    return file->Close();
  }
  Status WriteWhole(const std::string& path, std::string_view bytes) { return WriteWhole(path, {bytes}); }

  // The platform's own failures for a step on a file that is not open, and for
  // reading past its end.
  virtual Status NotOpenFailure() const = 0;
  virtual Status EndOfFileFailure() const = 0;
};

}  // namespace capsmith

#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace capsmith {

// An open file, closed by Close(). Destroyed without Close(), an appending file is
// closed silently and a replacing one is thrown away, leaving the old file as it was.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  virtual ~OpenFile() = default;

  virtual Status Write(std::string_view bytes) = 0;
  // The pieces one after the other as one write: a failure leaves none of them. The
  // plain way joins them first; a file system that can take a failed write back
  // writes them as they are, without that copy.
  virtual Status WritePieces(const std::vector<std::string_view>& pieces) {
    std::string joined;
    for (std::string_view piece : pieces) joined.append(piece);
    return Write(joined);
  }
  // For a file opened with OpenReplace this is where the new content takes the old
  // one's place; a failure leaves the old file as it was.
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
  // Opens a new, empty version of path: written beside it and put in its place by Close().
  virtual Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) = 0;
  virtual Status ReadWhole(const std::string& path, std::string& bytes) = 0;
  virtual Status FileLength(const std::string& path, std::uint64_t& length) = 0;
  virtual Status Delete(const std::string& path) = 0;

  // Replaces the file's whole content, the pieces one after the other, through a new
  // version put in its place: the old file stays intact on failure.
  Status WriteWhole(const std::string& path, std::initializer_list<std::string_view> pieces) {
    std::unique_ptr<OpenFile> file;
    if (Status opened = OpenReplace(path, file); !opened.Ok()) return opened;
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

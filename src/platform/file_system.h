#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  // Replaces the file's whole content in one step; the old file stays intact on failure.
  virtual Status WriteWhole(const std::string& path, std::string_view bytes) = 0;
  virtual Status ReadWhole(const std::string& path, std::string& bytes) = 0;
  virtual Status FileLength(const std::string& path, std::uint64_t& length) = 0;
  virtual Status Delete(const std::string& path) = 0;

  // The platform's own failures for a step on a file that is not open, and for
  // reading past its end.
  virtual Status NotOpenFailure() const = 0;
  virtual Status EndOfFileFailure() const = 0;
};

}  // namespace capsmith

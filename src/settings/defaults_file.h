#pragma once
// The two-line defaults file: the bitmap base on line 1, the text capture file on
// line 2, each followed by CR LF, written unchanged.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/file_system.h"

namespace capsmith {

// Told of each failing step; the steps go on whatever it answers.
using StepReport = std::function<void(const Status&)>;

struct Defaults {
  std::string BitmapBase;
  std::string TextFilePath;
};

// At most this much of the file is read: it holds two paths, and whatever else is there
// (a device, a file that grows for ever) must not cost more than that.
inline constexpr std::size_t kMaxDefaultsBytes = 64 * 1024;

// Reads one value per line, so a path with commas or quotes reads back whole. Values
// read before a failure are already stored in out. True when both were read.
bool ReadDefaults(FileSystem& files, const std::string& path, Defaults& out, const StepReport& report = {});
// Writes through a new file put in the old one's place, so a failure never leaves a
// half-written defaults file. Opening, each line and closing are separate steps.
bool WriteDefaults(FileSystem& files, const std::string& path, const Defaults& values,
                   const StepReport& report = {});
Defaults BuiltInDefaults(const std::string& appDir, char separator);
bool CreateDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator);
// Start-up: read; if the file is missing or holds fewer than two lines, create it with the
// built-in values and read again. A file that is there but cannot be read (no permission,
// not a regular file) is left alone: it holds the user's settings. Whatever cannot be read
// leaves the built-in values in use.
Defaults LoadDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator);

}  // namespace capsmith

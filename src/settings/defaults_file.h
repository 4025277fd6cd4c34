#pragma once
// The two-line defaults file: the bitmap base on line 1, the text capture file on
// line 2, each followed by CR LF, written unchanged.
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

// Reads one value per line, so a path with commas or quotes reads back whole. Values
// read before a failure are already stored in out. True when both were read.
bool ReadDefaults(FileSystem& files, const std::string& path, Defaults& out, const StepReport& report = {});
// Writes through a new file put in the old one's place, so a failure never leaves a
// half-written defaults file. Opening, each line and closing are separate steps.
bool WriteDefaults(FileSystem& files, const std::string& path, const Defaults& values,
                   const StepReport& report = {});
Defaults BuiltInDefaults(const std::string& appDir, char separator);
bool CreateDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator);
// Start-up: read; if that fails, create with the built-in values and read again. If
// even that fails (a read-only directory) the built-in values are used as they are.
Defaults LoadDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator);

}  // namespace capsmith

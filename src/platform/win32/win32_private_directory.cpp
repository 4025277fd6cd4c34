// A directory for the program's own use where its directory will not take what it must
// keep: made where missing (with the directories on its way), and used only when it is a
// real directory, not a junction or link that could send what is written there elsewhere.
#include <windows.h>

#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file_system.h"

namespace capsmith::win32 {
namespace {

#ifndef FILE_ATTRIBUTE_REPARSE_POINT
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400
#endif

// Where the directories on the way begin: after "C:\" or "\\server\share\".
std::size_t FirstBelowRoot(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return 3;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    std::size_t cut = path.find('\\', 2);
    if (cut != std::string::npos) cut = path.find('\\', cut + 1);
    return cut == std::string::npos ? path.size() : cut + 1;
  }
  return 0;
}

}  // namespace

Status Win32FileSystem::MakePrivateDirectory(const std::string& path) {
  if (path.empty()) return ErrorStatus(ERROR_PATH_NOT_FOUND);
  for (std::size_t cut = path.find_first_of("\\/", FirstBelowRoot(path)); cut != std::string::npos;
       cut = path.find_first_of("\\/", cut + 1)) {
    // One that is there already fails; whether the whole path holds is checked below.
    CreateDirectoryA(path.substr(0, cut).c_str(), nullptr);
  }
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return LastErrorStatus();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorStatus();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return ErrorStatus(ERROR_ACCESS_DENIED);
  return Status::Success();
}

}  // namespace capsmith::win32

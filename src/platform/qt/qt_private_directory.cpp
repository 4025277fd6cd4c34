// Directories for this user alone, where the program keeps what its own directory will
// not take: made owner-only, and where one is there already, used only when it is a
// real directory of this user's that nobody else may write. A directory in /tmp with
// the name ours would have, made (or linked) there by another user first, is refused:
// what is written there could otherwise be read, or sent elsewhere, by that user.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_data_folder.h"

namespace capsmith {
namespace {

Status Errno(int code) { return Status::Failure(code, std::strerror(code)); }

Status Refused(const std::string& dir, const char* why) { return Status::Failure(EPERM, dir + " " + why); }

// The last directory of the path: ours alone, as checked without following a link.
Status CheckOurs(const std::string& dir) {
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return Errno(errno);
  if (S_ISLNK(info.st_mode)) return Refused(dir, "is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return Refused(dir, "is not a directory");
  if (info.st_uid != ::geteuid()) return Refused(dir, "belongs to another user");
  if (info.st_mode & 022) return Refused(dir, "may be written by other users");
  return Status::Success();
}

std::string Absolute(const char* value) {
  return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

Status MakePrivatePosixDirectory(const std::string& path) {
  if (path.empty() || path[0] != '/') return Errno(ENOENT);
  // Each directory on the way, made if missing; those above the last may be links (a
  // home on another disk), as the user set them up.
  for (std::size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
    const std::string above = path.substr(0, cut);
    if (::mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) return Errno(errno);
    struct stat info {};
    if (::stat(above.c_str(), &info) != 0) return Errno(errno);
    if (!S_ISDIR(info.st_mode)) return Refused(above, "is not a directory");
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Errno(errno);
  return CheckOurs(path);
}

std::string UserDataDirectory() { return DataFolder(std::getenv("XDG_DATA_HOME"), HomeFolder().c_str()); }

std::string UserTempDirectory() {
  std::string base = Absolute(std::getenv("TMPDIR"));
  if (base.empty()) base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? std::string() : base) + "/xcapt32-" + std::to_string(::geteuid());
}

}  // namespace capsmith

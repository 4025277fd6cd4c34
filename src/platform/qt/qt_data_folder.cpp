#include "platform/qt/qt_data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace capsmith {
namespace {

bool Absolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

std::string DataFolder(const char* xdgDataHome, const char* home) {
  std::string base;
  if (Absolute(xdgDataHome))
    base = xdgDataHome;
  else if (Absolute(home))
    base = JoinPath(home, ".local/share");
  else
    return {};
  return JoinPath(base, "capsmith");
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      Absolute(found->pw_dir))
    return found->pw_dir;
  return {};
}

std::string MakeFolder(const std::string& path) {
  if (!Absolute(path.c_str())) return "'" + path + "' is not an absolute path";
  // From the top down: each missing folder is made; one that is there is left as it is.
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string folder = path.substr(0, end);
    if (folder.empty() || folder.back() == '/') continue;
    if (::mkdir(folder.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat info {};
    const bool there = ::stat(folder.c_str(), &info) == 0;
    if (there && S_ISDIR(info.st_mode)) continue;
    // Something else by that name: a file, a device, a link to nowhere.
    if (there || error == EEXIST) return folder + " is there but is not a folder";
    return "cannot make " + folder + ": " + std::strerror(error);
  }
  return {};
}

std::string JoinPath(const std::string& base, const std::string& relative) {
  std::vector<std::string> parts;
  auto take = [&parts](const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(start, end - start);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
  };
  take(base);
  take(relative);
  std::string joined;
  for (const std::string& part : parts) joined += "/" + part;
  return joined.empty() ? "/" : joined;
}

}  // namespace capsmith

#pragma once
// Where the Linux program keeps its files once it is installed for the whole system: the
// user's own data folder, as the XDG base directory rules name it. Paths are bytes.
#include <string>

namespace capsmith {

// $XDG_DATA_HOME/capsmith, or HOME/.local/share/capsmith when XDG_DATA_HOME is unset, empty
// or not absolute (such a value is ignored); empty when neither it nor home is absolute.
std::string DataFolder(const char* xdgDataHome, const char* home);

// The user's home: HOME when it is absolute, else the home the password database gives.
std::string HomeFolder();

// Makes the folder and the folders above it that are missing, each private to the user
// (mode 700). Empty when the folder is there afterwards, else why not.
std::string MakeFolder(const std::string& path);

// base + "/" + relative with "." and ".." taken out by name: "/usr/bin" and
// "../share/xcapt32" give "/usr/share/xcapt32".
std::string JoinPath(const std::string& base, const std::string& relative);

}  // namespace capsmith

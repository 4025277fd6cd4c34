#include "commands/names.h"

namespace capsmith {

std::string WithoutExtension(const std::string& name) {
  constexpr std::size_t kLength = 4;  // the dot and three characters
  if (name.size() <= kLength) return name;
  const std::size_t dot = name.size() - kLength;
  if (name[dot] != '.' || name.find_first_of("\\/", dot + 1) != std::string::npos) return name;
  return name.substr(0, dot);
}

std::string SeriesBase(const std::string& pickedName) {
  std::string base = WithoutExtension(pickedName);
  if (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
  if (!base.empty() && base.back() >= '1' && base.back() <= '9') base.pop_back();
  return base;
}

}  // namespace capsmith

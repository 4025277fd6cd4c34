#include "commands/names.h"

namespace capsmith {

std::string WithoutBmpExtension(const std::string& name) {
  if (name.size() < 4) return name;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".bmp" ? name.substr(0, name.size() - 4) : name;
}

std::string SeriesBase(const std::string& pickedName) {
  std::string base = WithoutBmpExtension(pickedName);
  if (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
  if (!base.empty() && base.back() >= '1' && base.back() <= '9') base.pop_back();
  return base;
}

}  // namespace capsmith

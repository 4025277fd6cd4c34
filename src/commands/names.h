#pragma once
#include <string>

namespace capsmith {

// A chosen bitmap name less a trailing ".bmp" in any case; any other name whole, so
// that a base typed without an extension is not cut short.
std::string WithoutBmpExtension(const std::string& name);

// The base of the numbered series that a file of number 1 to 99 belongs to: the name
// less its extension, less one trailing digit and then one more if it is 1 to 9.
std::string SeriesBase(const std::string& pickedName);

}  // namespace capsmith

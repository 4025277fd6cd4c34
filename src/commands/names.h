#pragma once
#include <string>

namespace capsmith {

// A chosen bitmap name less its extension: a final dot and the three characters after it,
// whatever they are (".bmp", ".BMP", ".dib"). A name without one is taken whole, so that a
// base typed without an extension is not cut short; so is a name that would be left empty.
// A dot in a folder's name is no extension: the three characters hold no "\" or "/".
std::string WithoutExtension(const std::string& name);

// The base of the numbered series that a file of number 1 to 99 belongs to: the name
// less its extension, less one trailing digit and then one more if it is 1 to 9.
std::string SeriesBase(const std::string& pickedName);

}  // namespace capsmith

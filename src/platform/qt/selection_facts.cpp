#include "platform/qt/selection_facts.h"

#include <QByteArray>
#include <QImageReader>
#include <QList>

#include <algorithm>

namespace capsmith::selection {

std::vector<PictureType> PictureTypes() {
  std::vector<PictureType> types;
  for (const char* bmp : kBmpTypes) types.push_back({bmp, "bmp"});
  QList<QByteArray> mimes = QImageReader::supportedMimeTypes();
  std::stable_partition(mimes.begin(), mimes.end(), [](const QByteArray& m) { return m == "image/png"; });
  for (const QByteArray& mime : mimes) {
    const std::string name = mime.toStdString();
    if (!mime.startsWith("image/") ||
        std::any_of(types.begin(), types.end(), [&](const PictureType& known) { return known.Name == name; }))
      continue;
    const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(mime);
    types.push_back({name, formats.isEmpty() ? std::string() : formats.front().toStdString()});
  }
  return types;
}

}  // namespace capsmith::selection

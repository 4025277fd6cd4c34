#include "platform/qt/qt_image_dib.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "capture/capture_limits.h"
#include "capture/dib.h"
#include "capture/little_endian.h"

namespace capsmith {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// The whole DIB, zero-filled (so row padding is zero), with its header and colour table
// written; the caller fills the rows. Empty when the rows would not fit biSizeImage.
std::string StartDib(const QImage& image, std::uint16_t bitCount, const std::vector<QRgb>& table,
                     std::size_t& stride, char*& rows) {
  const std::uint64_t width = static_cast<std::uint64_t>(image.width());
  const std::uint64_t height = static_cast<std::uint64_t>(image.height());
  const std::uint64_t rowBytes = ((width * bitCount + 31) / 32) * 4;
  const std::uint64_t pixelBytes = rowBytes * height;
  if (pixelBytes > std::numeric_limits<std::uint32_t>::max()) return {};
  const std::size_t tableBytes = table.size() * 4;
  std::string dib(kInfoHeaderSize + tableBytes + static_cast<std::size_t>(pixelBytes), '\0');
  char* h = dib.data();
  PutU32(h + 0, kInfoHeaderSize);
  PutU32(h + 4, static_cast<std::uint32_t>(width));
  PutU32(h + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
  PutU16(h + 12, 1);
  PutU16(h + 14, bitCount);
  PutU32(h + 16, kBiRgb);
  PutU32(h + 20, static_cast<std::uint32_t>(pixelBytes));
  PutU32(h + 24, static_cast<std::uint32_t>(std::max(0, image.dotsPerMeterX())));
  PutU32(h + 28, static_cast<std::uint32_t>(std::max(0, image.dotsPerMeterY())));
  PutU32(h + 32, static_cast<std::uint32_t>(table.size()));
  PutU32(h + 36, 0);
  char* entry = h + kInfoHeaderSize;
  for (QRgb c : table) {  // RGBQUAD: blue, green, red, reserved
    entry[0] = static_cast<char>(qBlue(c));
    entry[1] = static_cast<char>(qGreen(c));
    entry[2] = static_cast<char>(qRed(c));
    entry += 4;
  }
  stride = static_cast<std::size_t>(rowBytes);
  rows = entry;
  return dib;
}

// Row y of the image lands at DIB row height-1-y.
char* RowFor(char* rows, std::size_t stride, int height, int y) {
  return rows + stride * static_cast<std::size_t>(height - 1 - y);
}

std::string OneBit(const QImage& mono) {  // Format_Mono: most significant bit first, as in a DIB
  const QList<QRgb> colours = mono.colorTable();
  std::vector<QRgb> table(colours.begin(), colours.end());
  // An image made without a table draws 0 black and 1 white, like a monochrome DIB.
  if (table.empty()) table.push_back(qRgb(0, 0, 0));
  if (table.size() < 2) table.push_back(qRgb(255, 255, 255));
  table.resize(2);
  std::size_t stride = 0;
  char* rows = nullptr;
  std::string dib = StartDib(mono, 1, table, stride, rows);
  if (dib.empty()) return dib;
  const int width = mono.width();
  const std::size_t fullBytes = static_cast<std::size_t>(width) / 8;
  const int restBits = width % 8;
  for (int y = 0; y < mono.height(); ++y) {
    const uchar* src = mono.constScanLine(y);
    char* dst = RowFor(rows, stride, mono.height(), y);
    std::memcpy(dst, src, fullBytes);
    // Bits past the last pixel are left zero so that equal pictures give equal files.
    if (restBits) dst[fullBytes] = static_cast<char>(src[fullBytes] & (0xFF00 >> restBits));
  }
  return dib;
}

std::string EightBit(const QImage& image, std::vector<QRgb> table) {
  int highest = -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* src = image.constScanLine(y);
    highest = std::max(highest, static_cast<int>(*std::max_element(src, src + image.width())));
  }
  // A pixel beyond the table would read colour-table garbage elsewhere: give it black.
  if (static_cast<int>(table.size()) <= highest)
    table.resize(static_cast<std::size_t>(highest) + 1, qRgb(0, 0, 0));
  if (table.size() > 256) table.resize(256);
  std::size_t stride = 0;
  char* rows = nullptr;
  std::string dib = StartDib(image, 8, table, stride, rows);
  if (dib.empty()) return dib;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(RowFor(rows, stride, image.height(), y), image.constScanLine(y),
                static_cast<std::size_t>(image.width()));
  return dib;
}

std::string TwentyFourBit(const QImage& image) {
  const bool rgbOrder = image.format() == QImage::Format_RGB888;  // else BGR888, DIB order
  std::size_t stride = 0;
  char* rows = nullptr;
  std::string dib = StartDib(image, 24, {}, stride, rows);
  if (dib.empty()) return dib;
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 3;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* src = image.constScanLine(y);
    char* dst = RowFor(rows, stride, image.height(), y);
    if (!rgbOrder) {
      std::memcpy(dst, src, rowBytes);
      continue;
    }
    for (std::size_t i = 0; i < rowBytes; i += 3) {
      dst[i] = static_cast<char>(src[i + 2]);
      dst[i + 1] = static_cast<char>(src[i + 1]);
      dst[i + 2] = static_cast<char>(src[i]);
    }
  }
  return dib;
}

std::string ThirtyTwoBit(const QImage& source) {
  const bool alpha = source.hasAlphaChannel();
  // Qt un-premultiplies on the way to ARGB32; RGB32 and ARGB32 are taken as they are.
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  std::size_t stride = 0;
  char* rows = nullptr;
  std::string dib = StartDib(image, 32, {}, stride, rows);
  if (dib.empty()) return dib;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    char* dst = RowFor(rows, stride, image.height(), y);
    for (int x = 0; x < image.width(); ++x, dst += 4) {
      const QRgb c = src[x];
      dst[0] = static_cast<char>(qBlue(c));
      dst[1] = static_cast<char>(qGreen(c));
      dst[2] = static_cast<char>(qRed(c));
      dst[3] = alpha ? static_cast<char>(qAlpha(c)) : '\0';
    }
  }
  return dib;
}

}  // namespace

std::string QImageToPackedDib(const QImage& image) {
  if (image.isNull()) return {};
  switch (image.format()) {
    case QImage::Format_Mono:
      return OneBit(image);
    case QImage::Format_MonoLSB:
      return OneBit(image.convertToFormat(QImage::Format_Mono));
    case QImage::Format_Indexed8: {
      const QList<QRgb> colours = image.colorTable();
      return EightBit(image, std::vector<QRgb>(colours.begin(), colours.end()));
    }
    case QImage::Format_Grayscale8: {
      std::vector<QRgb> ramp(256);
      for (int i = 0; i < 256; ++i) ramp[static_cast<std::size_t>(i)] = qRgb(i, i, i);
      return EightBit(image, ramp);
    }
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      return TwentyFourBit(image);
    default:
      return ThirtyTwoBit(image);
  }
}

bool BmpFileToPackedDib(std::string_view file, std::string& packed) {
  if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return false;
  const std::uint64_t offBits = ReadU32(file, 10);
  const std::uint32_t headerSize = ReadU32(file, kFileHeaderSize);
  if (!IsDibHeaderSize(headerSize)) return false;
  if (file.size() < kFileHeaderSize + headerSize) return false;
  const std::uint16_t bitCount = ReadU16(file, kFileHeaderSize + 14);
  const std::uint32_t compression = ReadU32(file, kFileHeaderSize + 16);
  const std::uint64_t clrUsed = ReadU32(file, kFileHeaderSize + 32);
  if (compression != kBiRgb && compression != kBiBitfields) return false;
  std::uint64_t colours = clrUsed;
  if (bitCount <= 8) {
    if (bitCount == 0 || clrUsed > (1u << bitCount)) return false;
    if (clrUsed == 0) colours = 1u << bitCount;
  } else if (clrUsed > 256) {
    return false;
  }
  const std::uint64_t masks = compression == kBiBitfields && headerSize == kInfoHeaderSize ? 12 : 0;
  const std::uint64_t tableEnd = kFileHeaderSize + headerSize + masks + colours * 4;
  // The rows must start after the colour table and inside the file; a shorter table than
  // the header implies, or an offset past the end, is for a decoder to sort out.
  if (offBits < tableEnd || offBits > file.size()) return false;
  packed.assign(file.data() + kFileHeaderSize, static_cast<std::size_t>(tableEnd - kFileHeaderSize));
  packed.append(file.data() + offBits, file.size() - static_cast<std::size_t>(offBits));
  return true;
}

std::string EncodedImageToPackedDib(std::string_view data, const char* formatHint) {
  std::string packed;
  if (BmpFileToPackedDib(data, packed)) return packed;
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  // Qt refuses pictures above 256 MB by default; the core accepts up to kMaxPixelBytes of
  // rows, and a screen of 8192 x 8192 at 32 bits is just at Qt's default. The margin is
  // for Qt's own bookkeeping beside the pixels.
  static const bool limitRaised = [] {
    QImageReader::setAllocationLimit(static_cast<int>((kMaxPixelBytes >> 20) + 64));
    return true;
  }();
  (void)limitRaised;
  QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, formatHint ? QByteArray(formatHint) : QByteArray());
  reader.setAutoTransform(true);  // a photo's EXIF orientation, as viewers show it
  const QImage image = reader.read();
  return QImageToPackedDib(image);
}

}  // namespace capsmith

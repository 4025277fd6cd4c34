#include "platform/qt/qt_image_dib.h"

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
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

void PutInfoHeader(char* h, std::uint64_t width, std::uint64_t height, std::uint16_t bitCount,
                   std::uint64_t pixelBytes, const QImage& image, std::size_t colours) {
  PutU32(h + 0, kInfoHeaderSize);
  PutU32(h + 4, static_cast<std::uint32_t>(width));
  PutU32(h + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
  PutU16(h + 12, 1);
  PutU16(h + 14, bitCount);
  PutU32(h + 16, kBiRgb);
  PutU32(h + 20, static_cast<std::uint32_t>(pixelBytes));
  PutU32(h + 24, static_cast<std::uint32_t>(std::max(0, image.dotsPerMeterX())));
  PutU32(h + 28, static_cast<std::uint32_t>(std::max(0, image.dotsPerMeterY())));
  PutU32(h + 32, static_cast<std::uint32_t>(colours));
  PutU32(h + 36, 0);
}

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
  PutInfoHeader(h, width, height, bitCount, pixelBytes, image, table.size());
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
  // Qt un-premultiplies on the way to ARGB32; RGB32 and ARGB32 are taken as they are, any
  // other format a row at a time, so that a big picture is never held a second time whole.
  const QImage::Format target = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  const bool direct = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
  std::size_t stride = 0;
  char* rows = nullptr;
  std::string dib = StartDib(source, 32, {}, stride, rows);
  if (dib.empty()) return dib;
  for (int y = 0; y < source.height(); ++y) {
    QImage converted;
    if (!direct) {
      converted = QImage(source.constScanLine(y), source.width(), 1, source.bytesPerLine(), source.format())
                      .convertToFormat(target);
      if (converted.isNull()) return {};
    }
    const QRgb* src =
        reinterpret_cast<const QRgb*>(direct ? source.constScanLine(y) : converted.constScanLine(0));
    char* dst = RowFor(rows, stride, source.height(), y);
    for (int x = 0; x < source.width(); ++x, dst += 4) {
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

namespace {

// Where a BMP file's colour table ends and its rows begin, when they add up (see
// BmpFileToPackedDib).
bool BmpLayout(std::string_view file, std::size_t& tableEnd, std::size_t& offBits) {
  if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return false;
  const std::uint64_t rowsAt = ReadU32(file, 10);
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
  const std::uint64_t end = kFileHeaderSize + headerSize + masks + colours * 4;
  // The rows must start after the colour table and inside the file; a shorter table than
  // the header implies, or an offset past the end, is for a decoder to sort out.
  if (rowsAt < end || rowsAt > file.size()) return false;
  tableEnd = static_cast<std::size_t>(end);
  offBits = static_cast<std::size_t>(rowsAt);
  return true;
}

// Bytes per pixel row of the DIB a decoded picture of this format becomes.
std::uint64_t DibRowBytes(std::uint64_t width, QImage::Format format) {
  int bits = 32;
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) bits = 1;
  if (format == QImage::Format_Indexed8 || format == QImage::Format_Grayscale8) bits = 8;
  if (format == QImage::Format_RGB888 || format == QImage::Format_BGR888) bits = 24;
  return (width * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
}

void Say(std::string* why, std::string what) {
  if (why) *why = std::move(what);
}

// A 32-bit picture decoded into the rows of its DIB, which Qt reads top-down: the rows
// are turned over afterwards in place, and the fourth byte cleared where it is no alpha.
// Empty when the reader would not decode into the memory given (the picture is then in
// *image).
std::string DecodeInPlace(QImageReader& reader, QSize size, QImage::Format format, QImage* image) {
  const std::uint64_t width = static_cast<std::uint64_t>(size.width());
  const std::uint64_t height = static_cast<std::uint64_t>(size.height());
  const std::size_t stride = static_cast<std::size_t>(width * 4);
  std::string dib(kInfoHeaderSize + stride * height, '\0');
  char* rows = dib.data() + kInfoHeaderSize;
  *image = QImage(reinterpret_cast<uchar*>(rows), size.width(), size.height(), static_cast<qsizetype>(stride),
                  format);
  if (!reader.read(image)) {
    *image = QImage();
    return {};
  }
  if (image->constBits() != reinterpret_cast<const uchar*>(rows) || image->format() != format) return {};
  PutInfoHeader(dib.data(), width, height, 32, stride * height, *image, 0);
  const bool alpha = format == QImage::Format_ARGB32;
  *image = QImage();
  auto clearAlpha = [&](char* row) {
    if (alpha) return;
    for (std::size_t x = 3; x < stride; x += 4) row[x] = '\0';
  };
  for (std::size_t top = 0; top < height / 2; ++top) {
    char* a = rows + stride * top;
    char* b = rows + stride * (height - 1 - top);
    std::swap_ranges(a, a + stride, b);
    clearAlpha(a);
    clearAlpha(b);
  }
  if (height % 2) clearAlpha(rows + stride * (height / 2));
  return dib;
}

std::string Decode(std::string_view data, const char* formatHint, std::string* why) {
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    Say(why, "it is larger than Qt can read");
    return {};
  }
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
  const QSize size = reader.size();
  const QImage::Format format = reader.imageFormat();
  if (size.isValid()) {
    // Said by the header: refused before anything is decoded.
    if (size.width() > kMaxDimension || size.height() > kMaxDimension) {
      Say(why, "it is wider or higher than " + std::to_string(kMaxDimension) + " pixels");
      return {};
    }
    if (DibRowBytes(static_cast<std::uint64_t>(size.width()), format) *
            static_cast<std::uint64_t>(size.height()) >
        kMaxPixelBytes) {
      Say(why, "it has more than " + std::to_string(kMaxPixelBytes >> 30) + " GiB of pixels");
      return {};
    }
  }
  QImage image;
  if (size.isValid() && !size.isEmpty() &&
      (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
    std::string dib = DecodeInPlace(reader, size, format, &image);
    if (!dib.empty()) return dib;
  } else {
    // Read into zeroed memory where the reader takes it: pixels a damaged file leaves
    // unset (an RLE bitmap cut short) are then black, not whatever the heap held.
    if (size.isValid() && !size.isEmpty() && format != QImage::Format_Invalid) {
      image = QImage(size, format);
      if (!image.isNull()) image.fill(0);
    }
    if (!reader.read(&image)) image = QImage();
  }
  if (image.isNull()) {
    Say(why, reader.errorString().toStdString());
    return {};
  }
  std::string dib = QImageToPackedDib(image);
  if (dib.empty()) Say(why, "it is too large for a bitmap");
  return dib;
}

}  // namespace

bool BmpFileToPackedDib(std::string_view file, std::string& packed) {
  std::size_t tableEnd = 0, offBits = 0;
  if (!BmpLayout(file, tableEnd, offBits)) return false;
  packed.assign(file.data() + kFileHeaderSize, tableEnd - kFileHeaderSize);
  packed.append(file.data() + offBits, file.size() - offBits);
  return true;
}

std::string EncodedImageToPackedDib(std::string_view data, const char* formatHint, std::string* why) {
  std::string packed;
  if (BmpFileToPackedDib(data, packed)) return packed;
  return Decode(data, formatHint, why);
}

std::string ConsumeEncodedImage(std::string&& data, const char* formatHint, std::string* why) {
  std::size_t tableEnd = 0, offBits = 0;
  if (BmpLayout(data, tableEnd, offBits)) {
    // The header and colour table move to the front, the rows right behind them.
    char* d = data.data();
    std::memmove(d, d + kFileHeaderSize, tableEnd - kFileHeaderSize);
    std::memmove(d + tableEnd - kFileHeaderSize, d + offBits, data.size() - offBits);
    data.resize(tableEnd - kFileHeaderSize + data.size() - offBits);
    return std::move(data);
  }
  std::string dib = Decode(data, formatHint, why);
  std::string().swap(data);
  return dib;
}

QImage DibCornerToQImage(const Dib& picture, int width, int height) {
  const std::string file = EncodeBmp(DibCorner(picture, width, height));
  return QImage::fromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())), "BMP");
}

}  // namespace capsmith

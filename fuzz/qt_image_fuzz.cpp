// The Qt picture conversions on arbitrary bytes, taken three ways: as an encoded file
// (the clipboard's image/png, image/bmp, ...), decoded by Qt and converted, and as the raw
// pixels of a small QImage of any format. Whatever DIB comes out must pass the core's
// validation, and its BMP file must read back in Qt as the same picture.
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "capture/dib.h"
#include "platform/qt/qt_image_dib.h"

namespace {

using capsmith::Dib;

// Pictures above this are only checked for validity: reading back and comparing every
// pixel would make each run slow without reaching other code.
constexpr qsizetype kMaxComparedPixels = 1 << 20;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "qt_image_fuzz: check failed: %s\n", what);
  std::abort();
}

int ExpectedBits(QImage::Format format) {
  switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
      return 8;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      return 24;
    default:
      return 32;
  }
}

// The colours the DIB should hold: the table or bytes as they are for the formats kept
// at their depth, the un-premultiplied 8-bit colours for the rest.
QImage Reference(const QImage& image) {
  if (ExpectedBits(image.format()) != 32) return image.convertToFormat(QImage::Format_ARGB32);
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Indexed pictures whose pixels all have a colour; the DIB gives the others black.
bool ColoursDefined(const QImage& image) {
  if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
    return image.colorCount() == 2;
  if (image.format() != QImage::Format_Indexed8) return true;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    if (*std::max_element(row, row + image.width()) >= image.colorCount()) return false;
  }
  return true;
}

// A DIB our own code made: it must validate, and so must its BMP file, both in the core
// and in Qt, at the image's size and (where every pixel has a colour) with its colours.
void CheckConverted(const QImage& image, const std::string& packed) {
  Check(!packed.empty(), "a readable image gave no DIB");
  std::string why;
  const std::optional<Dib> dib = Dib::FromPacked(packed, &why);
  // The core sets its own limits on size; anything within them must be accepted.
  if (!dib && (image.width() > 65535 || image.height() > 65535 || packed.size() > (std::size_t{1} << 30)))
    return;
  if (!dib) std::fprintf(stderr, "refused: %s\n", why.c_str());
  Check(dib.has_value(), "the converted DIB does not pass validation");
  Check(dib->Packed() == packed, "validation changed or cut the converted DIB");
  Check(dib->Width() == image.width() && dib->Height() == image.height(),
        "the DIB's size is not the image's");
  Check(!dib->TopDown(), "the converted DIB is not bottom-up");
  Check(dib->BitCount() == ExpectedBits(image.format()), "the DIB's depth is not the documented one");

  const std::string file = capsmith::EncodeBmp(*dib);
  std::string cut;
  Check(capsmith::BmpFileToPackedDib(file, cut) && cut == packed,
        "our own BMP file does not cut back to its DIB");
  if (qsizetype(image.width()) * image.height() > kMaxComparedPixels) return;

  const QImage back = QImage::fromData(QByteArray::fromRawData(file.data(), qsizetype(file.size())), "BMP");
  Check(!back.isNull(), "Qt cannot read the BMP file made from the image");
  Check(back.size() == image.size(), "the BMP file reads back at another size");
  if (!ColoursDefined(image)) return;
  const QImage want = Reference(image);
  const QImage got = back.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
    const QRgb* g = reinterpret_cast<const QRgb*>(got.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((w[x] & 0xFFFFFF) == (g[x] & 0xFFFFFF)) continue;
      std::fprintf(stderr, "format %d, pixel (%d, %d): want %08x, got %08x\n", int(image.format()), x, y,
                   unsigned(w[x]), unsigned(g[x]));
      Check(false, "a pixel's colour changed on the way through the DIB");
    }
  }
}

// A small image of any format from the bytes: format, width, height, colour count and
// resolution first, then table entries and pixel bytes, repeated as far as needed.
QImage RawImage(std::string_view b) {
  if (b.size() < 6) return {};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  const int formats = QImage::NImageFormats - 1;  // all but Format_Invalid
  const auto format = static_cast<QImage::Format>(1 + byte(0) % formats);
  const int width = 1 + byte(1) % 40;
  const int height = 1 + byte(2) % 12;
  QImage image(width, height, format);
  if (image.isNull()) return {};
  image.setDotsPerMeterX(static_cast<signed char>(byte(4)) * 100);
  image.setDotsPerMeterY(static_cast<signed char>(byte(5)) * 100);
  const std::string_view fill = b.substr(6);
  std::size_t at = 0;
  const auto next = [&]() -> unsigned char {
    if (fill.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(fill[at % fill.size()]);
    ++at;
    return c;
  };
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
      format == QImage::Format_Indexed8) {
    const int most = format == QImage::Format_Indexed8 ? 256 : 2;
    const int count = byte(3) % (most + 2);  // sometimes one more than a picture can use
    QList<QRgb> table;
    for (int i = 0; i < count; ++i) {
      const QRgb c = qRgba(next(), next(), next(), next());
      table.push_back(c);
    }
    image.setColorTable(table);
  }
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (qsizetype i = 0; i < image.bytesPerLine(); ++i) row[i] = next();
  }
  return image;
}

volatile std::size_t Sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The first conversion raises Qt's decoding limit for real screenshots; a fuzzer run
  // wants small pictures, so the limit goes back down after it. Decoding each kind once
  // also loads the image plugins before the first measured run.
  capsmith::EncodedImageToPackedDib("");
  QImageReader::setAllocationLimit(16);
  for (const char* format : {"png", "gif", "jpeg", "ico", "bmp"})
    (void)QImage::fromData(QByteArray("\0", 1), format);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The whole path the clipboard takes; its result may be any DIB another program wrote,
  // which the core validates, so only its size is checked against Qt's own decoding.
  const std::string encoded = capsmith::EncodedImageToPackedDib(input);
  Sink = encoded.size();
  std::string cut;
  if (capsmith::BmpFileToPackedDib(input, cut)) {
    Check(cut == encoded, "a BMP file that could be cut was decoded instead");
    Check(cut.size() <= size - 14, "cutting a BMP file made it longer");
    if (const std::optional<Dib> dib = Dib::FromPacked(cut)) {
      const QImage qt = QImage::fromData(QByteArray::fromRawData(input.data(), qsizetype(size)), "BMP");
      if (!qt.isNull())
        Check(qt.width() == dib->Width() && qt.height() == dib->Height(),
              "Qt and the core read a BMP file at different sizes");
    }
  }

  const QImage decoded = QImage::fromData(QByteArray::fromRawData(input.data(), qsizetype(size)));
  if (!decoded.isNull()) CheckConverted(decoded, capsmith::QImageToPackedDib(decoded));

  const QImage raw = RawImage(input);
  if (!raw.isNull()) CheckConverted(raw, capsmith::QImageToPackedDib(raw));
  return 0;
}

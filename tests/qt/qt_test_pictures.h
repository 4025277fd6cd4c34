#pragma once
// Pictures for the Qt platform's tests: a packed DIB's pixels read back independently of
// the code under test, a small BMP file built with the shared picture builder, and a
// picture as PNG bytes.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

#include "capture/dib.h"
#include "dib_builder.h"

namespace capsmith::qt_testing {

inline QRgb DibPixel(const Dib& dib, int x, int y) {
  const std::string& p = dib.Packed();
  const int row = dib.TopDown() ? y : dib.Height() - 1 - y;
  const auto* line =
      reinterpret_cast<const unsigned char*>(p.data() + dib.PixelOffset() + dib.Stride() * row);
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[at + 3])) << 24;
  };
  auto fromTable = [&](unsigned index) {
    const std::size_t at = u32(0) + 4 * index;
    return qRgb(static_cast<unsigned char>(p[at + 2]), static_cast<unsigned char>(p[at + 1]),
                static_cast<unsigned char>(p[at]));
  };
  switch (dib.BitCount()) {
    case 1:
      return fromTable((line[x / 8] >> (7 - x % 8)) & 1);
    case 8:
      return fromTable(line[x]);
    case 24:
      return qRgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
    default:
      return qRgba(line[4 * x + 2], line[4 * x + 1], line[4 * x], line[4 * x + 3]);
  }
}

// An 8-bit BMP file of 3 x 2 pixels with a 3-colour table (red, green, blue); gap puts
// that many unused bytes between the table and the rows (bfOffBits says so).
inline std::string EightBitBmp(std::size_t gap = 0, std::uint32_t compression = 0, std::string rows = "") {
  if (rows.empty()) rows = std::string("\x00\x01\x02\x00", 4) + std::string("\x02\x02\x01\x00", 4);
  dib_testing::InfoHeader h;
  h.Width = 3;
  h.Height = 2;
  h.BitCount = 8;
  h.Compression = compression;
  h.ClrUsed = 3;
  const std::string packed = dib_testing::PackedDib(h, {}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, rows);
  return dib_testing::BmpFile(packed, 40 + 3 * 4, gap);
}

inline std::string PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace capsmith::qt_testing

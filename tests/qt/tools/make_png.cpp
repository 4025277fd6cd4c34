// Writes a picture of WIDTH x HEIGHT pixels for the memory tests and benchmarks, quickly
// however big it is: red to blue from left to right, green in bands from top to bottom,
// so the top left corner is red (255,0,0) and the bottom right one (0,240,255). A FILE
// ending in .bmp gets a 32-bit BMP written row by row (no picture is held in memory);
// any other a small PNG.
//
//   capsmith_make_png WIDTH HEIGHT FILE
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <strings.h>

namespace {

QRgb Pixel(long long x, long long y, int width, int height) {
  const int green = static_cast<int>(y * 255 / (height - 1)) & 0xF0;
  const int blue = static_cast<int>(x * 255 / (width - 1));
  return qRgb(255 - blue, green, blue);
}

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

int WriteBmp(int width, int height, const char* path) {
  const std::uint64_t rowBytes = std::uint64_t(width) * 4;
  const std::uint64_t pixels = rowBytes * std::uint64_t(height);
  if (54 + pixels > 0xFFFFFFFFu) {
    std::fprintf(stderr, "%d x %d pixels do not fit a BMP\n", width, height);
    return 2;
  }
  unsigned char header[54] = {'B', 'M'};
  Put32(header + 2, static_cast<std::uint32_t>(54 + pixels));
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<std::uint32_t>(width));
  Put32(header + 22, static_cast<std::uint32_t>(height));  // bottom-up
  header[26] = 1;                                          // planes
  header[28] = 32;                                         // bits per pixel, BI_RGB
  Put32(header + 34, static_cast<std::uint32_t>(pixels));
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::perror(path);
    return 1;
  }
  std::vector<unsigned char> row(rowBytes);
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  for (int y = height - 1; ok && y >= 0; --y) {
    for (int x = 0; x < width; ++x) Put32(&row[std::size_t(x) * 4], Pixel(x, y, width, height) & 0xFFFFFF);
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) std::perror(path);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: capsmith_make_png WIDTH HEIGHT FILE\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (width < 2 || height < 2) return 2;
  const std::size_t length = std::strlen(argv[3]);
  if (length > 4 && strcasecmp(argv[3] + length - 4, ".bmp") == 0) return WriteBmp(width, height, argv[3]);
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "no memory for %d x %d pixels\n", width, height);
    return 1;
  }
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = Pixel(x, y, width, height);
  }
  QImageWriter writer(QString::fromLocal8Bit(argv[3]), "png");
  writer.setQuality(50);
  if (!writer.write(image)) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}

// Writes a PNG of WIDTH x HEIGHT pixels for the memory tests and benchmarks, quickly and
// small however big the picture: red to blue from left to right, green in bands from top
// to bottom, so the top left corner is red (255,0,0) and the bottom right one (0,240,255).
//
//   capsmith_make_png WIDTH HEIGHT FILE
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: capsmith_make_png WIDTH HEIGHT FILE\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (width < 2 || height < 2) return 2;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "no memory for %d x %d pixels\n", width, height);
    return 1;
  }
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int green = (static_cast<long long>(y) * 255 / (height - 1)) & 0xF0;
    for (int x = 0; x < width; ++x) {
      const int blue = static_cast<int>(static_cast<long long>(x) * 255 / (width - 1));
      row[x] = qRgb(255 - blue, green, blue);
    }
  }
  QImageWriter writer(QString::fromLocal8Bit(argv[3]), "png");
  writer.setQuality(50);
  if (!writer.write(image)) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}

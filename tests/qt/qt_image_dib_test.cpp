// The picture conversions of the Linux program: Qt images to packed DIBs, BMP files cut
// to their DIB, encoded pictures decoded. None of them needs a display.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <string>

#include "capture/dib.h"
#include "capture/little_endian.h"
#include "platform/qt/qt_image_dib.h"
#include "qt_test_pictures.h"

namespace capsmith {
namespace {

using qt_testing::DibPixel;
using qt_testing::EightBitBmp;

struct FormatCase {
  const char* Name;
  QImage::Format Format;
  int BitCount;
  int Colours;  // colour table entries
};

// A picture with a different colour in every pixel, some of them partly transparent.
QImage Sample(QImage::Format format) {
  const int width = 11, height = 3;  // rows that need padding at every depth
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
      format == QImage::Format_Indexed8) {
    QImage image(width, height, format);
    const int colours = format == QImage::Format_Indexed8 ? 5 : 2;
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) table.push_back(qRgb(40 * i + 3, 200 - 30 * i, 17 * i));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.setPixel(x, y, static_cast<unsigned>((x * 3 + y) % colours));
    return image;
  }
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba(x * 23, y * 80 + 5, 255 - x * 20, x == 2 ? 0 : (x == 4 ? 128 : 255)));
  return image.convertToFormat(format);
}

class PackedDibTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PackedDibTest, KeepsEveryPixel) {
  QImage source = Sample(GetParam().Format);
  source.setDotsPerMeterX(3780);
  source.setDotsPerMeterY(2835);
  const std::string packed = QImageToPackedDib(source);
  std::string why;
  const auto dib = Dib::FromPacked(packed, &why);
  ASSERT_TRUE(dib) << why;
  EXPECT_EQ(dib->BitCount(), GetParam().BitCount);
  EXPECT_FALSE(dib->TopDown());
  EXPECT_EQ(dib->Width(), source.width());
  EXPECT_EQ(dib->Height(), source.height());
  EXPECT_EQ(dib->PixelOffset(), 40u + 4u * static_cast<unsigned>(GetParam().Colours));
  EXPECT_EQ(packed.size(), dib->PixelOffset() + dib->Stride() * 3);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(packed[at + i]);
    return v;
  };
  EXPECT_EQ(u32(20), dib->Stride() * 3);  // biSizeImage
  EXPECT_EQ(u32(24), 3780u);
  EXPECT_EQ(u32(28), 2835u);
  EXPECT_EQ(u32(32), static_cast<std::uint32_t>(GetParam().Colours));
  // Qt's own un-premultiplied reading of the source is the truth.
  const QImage truth = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      const QRgb want = truth.pixel(x, y), got = DibPixel(*dib, x, y);
      EXPECT_EQ(qRgb(qRed(got), qGreen(got), qBlue(got)), qRgb(qRed(want), qGreen(want), qBlue(want)))
          << x << "," << y;
      if (dib->BitCount() == 32) {
        EXPECT_EQ(qAlpha(got), source.hasAlphaChannel() ? qAlpha(want) : 0) << x;
      }
    }
  // Row padding, and the unused bits of a 1-bit row, are zero.
  const std::size_t used = (static_cast<std::size_t>(source.width()) * dib->BitCount() + 7) / 8;
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = dib->PixelOffset() + dib->Stride() * static_cast<std::size_t>(row);
    for (std::size_t i = used; i < dib->Stride(); ++i) EXPECT_EQ(packed[at + i], '\0') << row << " " << i;
    if (dib->BitCount() == 1) {
      EXPECT_EQ(static_cast<unsigned char>(packed[at + 1]) & 0x1F, 0) << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PackedDibTest,
    ::testing::Values(FormatCase{"Mono", QImage::Format_Mono, 1, 2},
                      FormatCase{"MonoLSB", QImage::Format_MonoLSB, 1, 2},
                      FormatCase{"Indexed8", QImage::Format_Indexed8, 8, 5},
                      FormatCase{"Grayscale8", QImage::Format_Grayscale8, 8, 256},
                      FormatCase{"RGB888", QImage::Format_RGB888, 24, 0},
                      FormatCase{"BGR888", QImage::Format_BGR888, 24, 0},
                      FormatCase{"RGB32", QImage::Format_RGB32, 32, 0},
                      FormatCase{"ARGB32", QImage::Format_ARGB32, 32, 0},
                      FormatCase{"ARGB32Premultiplied", QImage::Format_ARGB32_Premultiplied, 32, 0},
                      FormatCase{"RGB16", QImage::Format_RGB16, 32, 0},
                      FormatCase{"RGBA8888", QImage::Format_RGBA8888, 32, 0},
                      FormatCase{"RGBA64Premultiplied", QImage::Format_RGBA64_Premultiplied, 32, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.Name); });

TEST(PackedDib, NullImageGivesNothing) { EXPECT_TRUE(QImageToPackedDib(QImage()).empty()); }

TEST(PackedDib, IndexBeyondTheTableGetsAColour) {
  QImage image(2, 1, QImage::Format_Indexed8);
  image.setColorTable({qRgb(9, 9, 9)});
  image.scanLine(0)[0] = 0;
  image.scanLine(0)[1] = 6;  // setPixel would refuse it; other programs' pictures need not
  const auto dib = Dib::FromPacked(QImageToPackedDib(image));
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->PixelOffset(), 40u + 7 * 4);
  EXPECT_EQ(DibPixel(*dib, 0, 0), qRgb(9, 9, 9));
}

struct BmpCase {
  const char* Name;
  std::string File;
  bool Cut;  // taken apart here, not left to a decoder
  std::string Packed;
};

class BmpFileTest : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFileTest, CutsOnlyWhatAddsUp) {
  std::string packed = "untouched";
  EXPECT_EQ(BmpFileToPackedDib(GetParam().File, packed), GetParam().Cut);
  EXPECT_EQ(packed, GetParam().Cut ? GetParam().Packed : "untouched");
}

std::string WithOffset(std::string file, std::uint32_t offBits) {
  PutU32(file, 10, offBits);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpFileTest,
    ::testing::Values(BmpCase{"Plain", EightBitBmp(), true, EightBitBmp().substr(14)},
                      BmpCase{"GapBeforeRows", EightBitBmp(6), true, EightBitBmp().substr(14)},
                      BmpCase{"RowsInsideTable", WithOffset(EightBitBmp(), 14 + 40 + 8), false, ""},
                      BmpCase{"RowsPastTheEnd", WithOffset(EightBitBmp(), 1000), false, ""},
                      BmpCase{"RunLengthEncoded", EightBitBmp(0, 1), false, ""},
                      BmpCase{"TooManyColours",
                              [] {
                                std::string f = EightBitBmp();
                                PutU32(f, 46, 257);
                                return f;
                              }(),
                              false, ""},
                      BmpCase{"CoreHeader",
                              [] {
                                std::string f = EightBitBmp();
                                PutU32(f, 14, 12);
                                return f;
                              }(),
                              false, ""},
                      BmpCase{"NotABmp", "PK\x03\x04 not a picture at all, but long enough", false, ""},
                      BmpCase{"CutShort", EightBitBmp().substr(0, 30), false, ""}),
    [](const ::testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.Name); });

TEST(EncodedImage, RunLengthBmpIsDecodedAtEightBits) {
  // Row by row, bottom first: two pixels of colour 1 and one of colour 0; then 2, 0, 1.
  const std::string rle(
      "\x02\x01\x01\x00\x00\x00"
      "\x01\x02\x01\x00\x01\x01\x00\x01",
      14);
  const auto dib = Dib::FromPacked(EncodedImageToPackedDib(EightBitBmp(0, 1, rle)));
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->BitCount(), 8);
  EXPECT_EQ(DibPixel(*dib, 0, 1), qRgb(0, 255, 0));
  EXPECT_EQ(DibPixel(*dib, 2, 1), qRgb(255, 0, 0));
  EXPECT_EQ(DibPixel(*dib, 0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(DibPixel(*dib, 2, 0), qRgb(0, 255, 0));
}

TEST(EncodedImage, PictureAboveQtsDefaultLimitIsDecoded) {
  QImage image(8192, 8192, QImage::Format_RGB32);  // 256 MB decoded: above Qt's 128 MB default
  image.fill(qRgb(10, 20, 30));
  image.setPixel(8191, 0, qRgb(200, 100, 50));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 80);
  const auto dib = Dib::FromPacked(EncodedImageToPackedDib(bytes.toStdString()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->Width(), 8192);
  EXPECT_EQ(DibPixel(*dib, 8191, 0) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
}

TEST(EncodedImage, GarbageGivesNothing) {
  EXPECT_TRUE(EncodedImageToPackedDib("this is no picture").empty());
  EXPECT_TRUE(EncodedImageToPackedDib("").empty());
}

}  // namespace
}  // namespace capsmith

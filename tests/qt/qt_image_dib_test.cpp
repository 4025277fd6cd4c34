// The picture and text conversions of the Linux program: Qt images to packed DIBs, BMP
// files cut to their DIB, encoded pictures decoded, COMPOUND_TEXT to UTF-8. None of them
// needs a display.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstdint>
#include <string>

#include "capture/dib.h"
#include "capture/little_endian.h"
#include "dib_builder.h"
#include "platform/qt/qt_image_dib.h"
#include "platform/qt/x11_compound_text.h"
#include "qt_test_pictures.h"

namespace capsmith {
namespace {

using qt_testing::DibPixel;
using qt_testing::EightBitBmp;
using qt_testing::PngOf;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One expected outcome for each Qt format: BitCount is the depth the packed DIB must have, and
// Colours is both the length of its colour table and the count stored in its header, 0 where
// pixels hold their colours directly.
struct FormatCase {
  const char* Name;
  QImage::Format Format;
  int BitCount;
  int Colours;  // colour table entries
};

// A picture with a different colour in every pixel, some of them partly transparent.
QImage Sample(QImage::Format format) {
  // Eleven pixels take 2 bytes at 1 bit, 11 at 8 bits and 33 at 24 bits, which rows must pad to 4,
  // 12 and 36. A converter that forgets to round rows up to four bytes fails on these.
  const int width = 11, height = 3;  // rows that need padding at every depth
  // In these formats setPixel takes an index into the colour table, not a colour, so they are
  // filled directly rather than converted from the ARGB picture below, which would leave the
  // choice of table to Qt.
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
      format == QImage::Format_Indexed8) {
    QImage image(width, height, format);
    const int colours = format == QImage::Format_Indexed8 ? 5 : 2;
    QList<QRgb> table;
    // The channels run in different directions so that swapped ones show: entry 0 is (3, 200, 0)
    // and entry 4 is (163, 80, 68).
    for (int i = 0; i < colours; ++i) table.push_back(qRgb(40 * i + 3, 200 - 30 * i, 17 * i));
    image.setColorTable(table);
    // The step of 3 shares no factor with 5 or 2, so neighbouring pixels in a row always have
    // different indices.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.setPixel(x, y, static_cast<unsigned>((x * 3 + y) % colours));
    return image;
  }
  // Column 2 is fully transparent, column 4 half transparent and the others opaque. Converting to
  // a premultiplied format loses the colour of column 2, so the test must compare with a reading
  // of the converted picture and not with this formula.
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba(x * 23, y * 80 + 5, 255 - x * 20, x == 2 ? 0 : (x == 4 ? 128 : 255)));
  return image.convertToFormat(format);
}

class PackedDibTest : public ::testing::TestWithParam<FormatCase> {};

// Checks the packed bytes in two ways: through Dib, as a consumer reads them, and directly at the
// header's byte offsets, which also covers fields and padding that the pixel comparison can't
// show.
TEST_P(PackedDibTest, KeepsEveryPixel) {
  QImage source = Sample(GetParam().Format);
  // The two resolutions differ so that storing them in the wrong order is noticed.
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
  // The rows follow the 40-byte header and the table of 4-byte entries at once: 60 for the 5
  // colours of Indexed8, 1064 for the 256 greys. A 32-bit DIB starts at 40, so no colour masks may
  // stand between.
  EXPECT_EQ(dib->PixelOffset(), 40u + 4u * static_cast<unsigned>(GetParam().Colours));
  // Nothing may follow the last row: Mono gives 48 bytes of header and table and three rows of 4,
  // so 60 in all.
  EXPECT_EQ(packed.size(), dib->PixelOffset() + dib->Stride() * 3);
  // Puts a little-endian value together from its highest byte down, so the result does not depend
  // on the byte order of the machine. The unsigned char cast keeps bytes from 0x80 up from being
  // sign-extended over the others.
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(packed[at + i]);
    return v;
  };
  EXPECT_EQ(u32(20), dib->Stride() * 3);  // biSizeImage
  EXPECT_EQ(u32(24), 3780u);
  EXPECT_EQ(u32(28), 2835u);
  // The count must be written out even for a full table of 256, where the DIB format would also
  // accept 0.
  EXPECT_EQ(u32(32), static_cast<std::uint32_t>(GetParam().Colours));
  // Qt's own un-premultiplied reading of the source is the truth.
  const QImage truth = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      // Alpha is left out of the colour comparison because only the 32-bit DIBs have room for it.
      const QRgb want = truth.pixel(x, y), got = DibPixel(*dib, x, y);
      EXPECT_EQ(qRgb(qRed(got), qGreen(got), qBlue(got)), qRgb(qRed(want), qGreen(want), qBlue(want)))
          << x << "," << y;
      if (dib->BitCount() == 32) {
        // Qt reports alpha 255 for a format without an alpha channel, but the DIB's fourth byte
        // must then be 0, so the expected value can't simply be taken from the truth picture.
        EXPECT_EQ(qAlpha(got), source.hasAlphaChannel() ? qAlpha(want) : 0) << x;
      }
    }
  // Row padding, and the unused bits of a 1-bit row, are zero.
  const std::size_t used = (static_cast<std::size_t>(source.width()) * dib->BitCount() + 7) / 8;
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = dib->PixelOffset() + dib->Stride() * static_cast<std::size_t>(row);
    // At 1 bit the 11 pixels use (11 + 7) / 8 = 2 bytes, so bytes 2 and 3 of each row are checked.
    // At 32 bits a row is full and the loop has nothing to do.
    for (std::size_t i = used; i < dib->Stride(); ++i) EXPECT_EQ(packed[at + i], '\0') << row << " " << i;
    if (dib->BitCount() == 1) {
      // Eight of the 11 pixels fill the first byte and three the top bits of the second, which
      // leaves its low five bits, the mask 0x1F, unused.
      EXPECT_EQ(static_cast<unsigned char>(packed[at + 1]) & 0x1F, 0) << row;
    }
  }
}

// Only the two 24-bit formats stay at 24 bits. Every other format here without a table or greys
// becomes 32 bits, including the 16-bit and the 64-bit one.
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
  // Writing through scanLine stores the raw index bytes, without the check setPixel makes.
  image.scanLine(0)[0] = 0;
  image.scanLine(0)[1] = 6;  // setPixel would refuse it; other programs' pictures need not
  const auto dib = Dib::FromPacked(QImageToPackedDib(image));
  ASSERT_TRUE(dib);
  // The highest index in use is 6, so the table must grow from one entry to seven and the rows
  // start at 40 + 28 = 68. Which colour the added entries get is not fixed here.
  EXPECT_EQ(dib->PixelOffset(), 40u + 7 * 4);
  EXPECT_EQ(DibPixel(*dib, 0, 0), qRgb(9, 9, 9));
}

// Packed is the expected result and is compared only where Cut is true; the refused cases leave it
// empty.
struct BmpCase {
  const char* Name;
  std::string File;
  bool Cut;  // taken apart here, not left to a decoder
  std::string Packed;
};

class BmpFileTest : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFileTest, CutsOnlyWhatAddsUp) {
  // The marker shows that a refusal leaves the caller's string as it was.
  std::string packed = "untouched";
  EXPECT_EQ(BmpFileToPackedDib(GetParam().File, packed), GetParam().Cut);
  EXPECT_EQ(packed, GetParam().Cut ? GetParam().Packed : "untouched");
  // Cut where it lies, or decoded, the file taken over gives the same as a copy of it.
  EXPECT_EQ(ConsumeEncodedImage(std::string(GetParam().File)), EncodedImageToPackedDib(GetParam().File));
  // For files that are not cut, the two functions need only agree with each other; for those that
  // are, the bytes themselves are fixed as well.
  if (GetParam().Cut) {
    EXPECT_EQ(ConsumeEncodedImage(std::string(GetParam().File)), GetParam().Packed);
  }
}

// Byte 10 of a BMP file holds the distance from the start of the file to its rows. The file is
// taken by value, so the caller's string stays unchanged.
std::string WithOffset(std::string file, std::uint32_t offBits) {
  PutU32(file, 10, offBits);
  return file;
}

// The 14 bytes dropped are the file header. GapBeforeRows expects the same DIB as Plain, so a gap
// must be closed and not carried along. RowsInsideTable points to byte 62, only two entries into
// the colour table, and CutShort ends before the 54 bytes that the two headers need.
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
                                // Byte 46 is the colour count, 32 bytes into the header that
                                // starts at 14. Eight-bit pixels can address 256 entries, so 257
                                // can't be right.
                                PutU32(f, 46, 257);
                                return f;
                              }(),
                              false, ""},
                      BmpCase{"CoreHeader",
                              [] {
                                std::string f = EightBitBmp();
                                // Byte 14 holds the size of the header itself; 12 marks the old
                                // core header, whose fields are laid out differently.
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
  // DibPixel counts rows from the top, so the stream's first row, the bottom one, is y = 1 here.
  EXPECT_EQ(DibPixel(*dib, 0, 1), qRgb(0, 255, 0));
  EXPECT_EQ(DibPixel(*dib, 2, 1), qRgb(255, 0, 0));
  EXPECT_EQ(DibPixel(*dib, 0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(DibPixel(*dib, 2, 0), qRgb(0, 255, 0));
}

TEST(EncodedImage, PictureAboveQtsDefaultLimitIsDecoded) {
  QImage image(8192, 8192, QImage::Format_RGB32);  // 256 MB decoded: above Qt's 128 MB default
  image.fill(qRgb(10, 20, 30));
  // One differing pixel at the far end of the top row shows whether a row of full width lands in
  // its place.
  image.setPixel(8191, 0, qRgb(200, 100, 50));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG loses nothing, so the 80 affects only the compression effort; a high value means less of
  // it and a quicker save.
  image.save(&buffer, "PNG", 80);
  const auto dib = Dib::FromPacked(EncodedImageToPackedDib(bytes.toStdString()));
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->Width(), 8192);
  // The mask drops the top byte, which qRgb sets to 255 but a DIB made from a picture without
  // alpha holds as 0.
  EXPECT_EQ(DibPixel(*dib, 8191, 0) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
}

TEST(EncodedImage, GarbageGivesNothing) {
  EXPECT_TRUE(EncodedImageToPackedDib("this is no picture").empty());
  EXPECT_TRUE(EncodedImageToPackedDib("").empty());
}

// Decoded straight into the DIB's rows (32 bits) or through a QImage (the rest): the same
// bytes as converting Qt's own reading of the file.
struct DecodeCase {
  const char* Name;
  QImage::Format Format;
  int Width, Height;
};

class InPlaceDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(InPlaceDecodeTest, GivesWhatQtsReadingGives) {
  const DecodeCase& c = GetParam();
  // The factors keep each channel within a byte at the sizes used: x = 6, y = 3 gives a red of
  // 243. Alpha runs through 0, 120 and 240, so the Alpha case mixes transparent and partly
  // transparent pixels.
  QImage image(c.Width, c.Height, QImage::Format_ARGB32);
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x)
      image.setPixel(x, y, qRgba(x * 40 + y, y * 60 + 3, 255 - x * 9, (x + y) % 3 * 120));
  image = image.convertToFormat(c.Format);
  image.setDotsPerMeterX(2835);
  image.setDotsPerMeterY(3780);
  const std::string png = PngOf(image);
  // The reference is made from the file as Qt reads it, not from the picture above, because
  // reading may give another format than the one saved.
  const QImage qt = QImage::fromData(QByteArray::fromStdString(png), "PNG");
  ASSERT_FALSE(qt.isNull());
  const std::string want = QImageToPackedDib(qt);
  ASSERT_FALSE(want.empty());
  // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary pictures.
  EXPECT_TRUE(EncodedImageToPackedDib(png) == want);
  EXPECT_TRUE(ConsumeEncodedImage(std::string(png), "png") == want);
}

// With an odd number of rows the middle one keeps its place when a picture is turned bottom up,
// and with an even number each row moves; both are covered.
INSTANTIATE_TEST_SUITE_P(Pictures, InPlaceDecodeTest,
                         ::testing::Values(DecodeCase{"OnePixel", QImage::Format_RGB32, 1, 1},
                                           DecodeCase{"EvenRows", QImage::Format_RGB32, 7, 4},
                                           DecodeCase{"OddRows", QImage::Format_RGB32, 5, 3},
                                           DecodeCase{"Alpha", QImage::Format_ARGB32, 6, 5},
                                           DecodeCase{"Indexed", QImage::Format_Indexed8, 5, 3},
                                           DecodeCase{"Grey", QImage::Format_Grayscale8, 3, 2}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                           return std::string(info.param.Name);
                         });

// The CRC-32 that PNG chunks carry, computed bit by bit: it starts from all ones and is inverted
// at the end, as the format requires.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header claims a size and whose data is missing.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height, char colourType) {
  // PNG stores its numbers with the highest byte first, the reverse of a DIB.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length counts the data alone, while the checksum covers the type and the data. Both must
  // be right, or a decoder could reject the file for damage before its size matters.
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(Crc32(type + data));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string{8, colourType, 0, 0, 0}) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

struct SizeLimitCase {
  const char* Name;
  std::uint32_t Width, Height;
  char ColourType;  // 2 RGB (a 32-bit DIB), 0 grey (8-bit)
  std::string Why;  // empty: not refused for its size
};

class PictureSizeLimitTest : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(PictureSizeLimitTest, IsJudgedByItsHeaderBeforeDecoding) {
  const SizeLimitCase& c = GetParam();
  std::string why;
  const auto start = Clock::now();
  // The result is empty in every case, even for Small, since the file has no pixel data; only the
  // reason given tells a refusal for size from a failed decode.
  EXPECT_TRUE(EncodedImageToPackedDib(PngHeaderOnly(c.Width, c.Height, c.ColourType), nullptr, &why).empty());
  EXPECT_LT(MsSince(start), 100);  // nothing of that size was made
  if (c.Why.empty()) {
    // Some other reason may be given here, as long as it is not one of the size messages, which
    // both contain this word.
    EXPECT_EQ(why.find("pixels"), std::string::npos) << why;
  } else {
    EXPECT_EQ(why, c.Why);
  }
}

// 16384 x 16384 at 4 bytes, and 32768 x 32768 at 1 byte, are exactly 1 GiB, so one more column
// goes over while both sides stay within 65535. TooWide and TooHigh hold few pixels and can fail
// only on the length of a side.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizeLimitTest,
    ::testing::Values(SizeLimitCase{"TooWide", 70000, 2, 2, "it is wider or higher than 65535 pixels"},
                      SizeLimitCase{"TooHigh", 2, 65536, 0, "it is wider or higher than 65535 pixels"},
                      SizeLimitCase{"TooManyPixels", 16385, 16384, 2, "it has more than 1 GiB of pixels"},
                      SizeLimitCase{"TooManyEvenAtEightBits", 32769, 32768, 0,
                                    "it has more than 1 GiB of pixels"},
                      SizeLimitCase{"Small", 100, 100, 2, ""}),
    [](const ::testing::TestParamInfo<SizeLimitCase>& info) { return std::string(info.param.Name); });

// The corner of a picture the main window can show, converted alone: the very pixels of
// Qt's reading of the whole picture's file, at every depth, either way up.
struct CornerCase {
  dib_testing::PictureSpec Spec;
  bool TopDown;
};

class DibCornerTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(DibCornerTest, HoldsTheTopLeftPixels) {
  const dib_testing::BuiltPicture built = dib_testing::BuildPicture(GetParam().Spec, GetParam().TopDown);
  std::string why;
  const auto dib = Dib::FromPacked(built.Packed, &why);
  ASSERT_TRUE(dib) << why;
  // The same DIB goes out as a BMP file and back through Qt's reader, which gives a reference that
  // does not use the corner conversion.
  const std::string file = EncodeBmp(*dib);
  const QImage whole =
      QImage::fromData(QByteArray::fromStdString(file), "BMP").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(whole.isNull());
  const int width = GetParam().Spec.Width;
  // A corner inside the picture, a single pixel, and a request larger than the picture, which must
  // be clipped to its size and not padded.
  for (const QSize wanted : {QSize(5, 3), QSize(1, 1), QSize(1000, 1000)}) {
    // Both sides are brought to RGB32, so the corner may come in whatever format suits its depth,
    // and alpha plays no part in the comparison.
    const QImage corner =
        DibCornerToQImage(*dib, wanted.width(), wanted.height()).convertToFormat(QImage::Format_RGB32);
    const QSize expected = wanted.boundedTo(QSize(width, GetParam().Spec.Rows));
    ASSERT_EQ(corner.size(), expected);
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x)
        EXPECT_EQ(corner.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
  }
}

using dib_testing::kBiBitfields;
using dib_testing::kBiRgb;

// A row of 13 pixels ends in the middle of a byte at 1 and 4 bits. The V5 masks put red in the
// lowest byte, the reverse of the usual order, so a conversion that ignores them swaps red and
// blue.
INSTANTIATE_TEST_SUITE_P(
    Depths, DibCornerTest,
    ::testing::Values(
        CornerCase{{"Bits1", 40, 1, kBiRgb, 13, 7, 0, 2, {}, false}, false},
        CornerCase{{"Bits4TopDown", 40, 4, kBiRgb, 13, 7, 0, 16, {}, true}, true},
        CornerCase{{"Bits8", 40, 8, kBiRgb, 13, 7, 20, 20, {}, false}, false},
        CornerCase{{"Bits16Bitfields565", 40, 16, kBiBitfields, 13, 7, 0, 0, {0xF800, 0x07E0, 0x001F}, true},
                   false},
        CornerCase{{"Bits24", 40, 24, kBiRgb, 13, 7, 0, 0, {}, true}, false},
        CornerCase{
            {"Bits32V5TopDown", 124, 32, kBiBitfields, 13, 7, 0, 0, {0x0000FF, 0x00FF00, 0xFF0000}, true},
            true}),
    [](const ::testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.Spec.Name); });

// COMPOUND_TEXT, as older X11 programs offer text.
struct CompoundCase {
  const char* Name;
  std::string CompoundText;
  std::string Utf8;
};

class CompoundTextTest : public ::testing::TestWithParam<CompoundCase> {};

TEST_P(CompoundTextTest, BecomesUtf8) {
  EXPECT_EQ(CompoundTextToUtf8(GetParam().CompoundText), GetParam().Utf8);
}

// Some literals are split because a hex escape takes in every hex digit that follows, so a "b"
// straight after one would become part of it. Damaged input keeps what came before the damage: the
// segment cut short leaves "x" and the cut escape leaves "abc". Bytes in an unknown set come
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, CompoundTextTest,
    ::testing::Values(CompoundCase{"Ascii", "plain\ttext\nand more", "plain\ttext\nand more"},
                      CompoundCase{"Latin1RightHalfByDefault", "caf\xe9 \xa9", "caf\xc3\xa9 \xc2\xa9"},
                      CompoundCase{"Latin2", "\x1b-B\xb1\xe6", "\xc4\x85\xc4\x87"},
                      CompoundCase{"Cyrillic", "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2",
                                   "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
                      CompoundCase{"BackToLatin1", "\x1b-L\xbf\x1b-A\xe9", "\xd0\x9f\xc3\xa9"},
                      CompoundCase{"JisX0208InTheLeftHalf", "\x1b$(B\x46\x7c\x4b\x5c\x1b(B!",
                                   "\xe6\x97\xa5\xe6\x9c\xac!"},
                      CompoundCase{"Gb2312InTheRightHalf",
                                   "a\x1b$)A\xd6\xd0\xce\xc4"
                                   "b",
                                   "a\xe4\xb8\xad\xe6\x96\x87"
                                   "b"},
                      CompoundCase{"Ksc5601", "\x1b$)C\xc7\xd1\xb1\xdb", "\xed\x95\x9c\xea\xb8\x80"},
                      CompoundCase{"HalfWidthKatakana", "\x1b)I\xb1", "\xef\xbd\xb1"},
                      CompoundCase{"JisRoman", "\x1b(J\x5c\x7e", "\xc2\xa5\xe2\x80\xbe"},
                      CompoundCase{"Utf8Segment", "a\x1b%G\xe2\x82\xac\x1b%@\xe9", "a\xe2\x82\xac\xc3\xa9"},
                      CompoundCase{"Utf8SegmentToTheEnd", "\x1b%G\xe2\x82\xac", "\xe2\x82\xac"},
                      CompoundCase{"ExtendedSegmentBig5",
                                   std::string("\x1b%/2\x80\x89"
                                               "big5-0\x02\xa4\xa4!",
                                               16),
                                   "\xe4\xb8\xad!"},
                      CompoundCase{"ExtendedSegmentCutShort",
                                   std::string("x\x1b%/1\x80\xff"
                                               "big5",
                                               11),
                                   "x"},
                      CompoundCase{"DirectionMarksDropped", "\x9b\x31]abc\x9b]", "abc"},
                      CompoundCase{"UnknownSetPassedOn", "\x1b-Z\xe9\xea", "\xe9\xea"},
                      CompoundCase{"HalfACharacter", "\x1b$)A\xd6\xd0\xce", "\xe4\xb8\xad\xef\xbf\xbd"},
                      CompoundCase{"CutInAnEscape", "abc\x1b$", "abc"}),
    [](const ::testing::TestParamInfo<CompoundCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace capsmith

// The packed-DIB picture: what it accepts, what it refuses, and the BMP file it writes,
// the last also read back by ImageMagick as an independent reader.
#include "capture/dib.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "dib_builder.h"

namespace capsmith {
namespace {

using namespace dib_testing;

// Width 5 leaves padding at the end of a row at 1, 4, 8, 16 and 24 bits, so a reader that ignores
// the stride shows up. The vector is built on first use and lives to the end of the run, so
// references into it stay valid. Each Name goes into a test name and must be unique and free of
// punctuation.
const std::vector<PictureSpec>& Pictures() {
  static const std::vector<PictureSpec> pictures = {
      {"Bits1", 40, 1, kBiRgb, 5, 3, 0, 2, {}, false},
      {"Bits4", 40, 4, kBiRgb, 5, 3, 0, 16, {}, true},
      {"Bits8ShortTable", 40, 8, kBiRgb, 5, 3, 20, 20, {}, false},
      {"Bits16Rgb555", 40, 16, kBiRgb, 5, 3, 0, 0, {}, false},
      {"Bits16Bitfields565", 40, 16, kBiBitfields, 5, 3, 0, 0, {0xF800, 0x07E0, 0x001F}, true},
      {"Bits16V4Bitfields565", 108, 16, kBiBitfields, 3, 2, 0, 0, {0xF800, 0x07E0, 0x001F}, false},
      {"Bits24", 40, 24, kBiRgb, 5, 3, 0, 0, {}, true},
      {"Bits24WithColourTable", 40, 24, kBiRgb, 5, 3, 3, 3, {}, false},
      {"Bits32Rgb", 40, 32, kBiRgb, 3, 2, 0, 0, {}, false},
      {"Bits32Bitfields", 40, 32, kBiBitfields, 3, 2, 0, 0, {0xFF0000, 0x00FF00, 0x0000FF}, false},
      {"Bits32V5BitfieldsSwapped", 124, 32, kBiBitfields, 3, 2, 0, 0, {0x0000FF, 0x00FF00, 0xFF0000}, true},
  };
  return pictures;
}

using PictureParam = std::tuple<PictureSpec, bool>;

// Gives names such as Bits24TopDown. The index in info is not used, so ReadsBackTheSamePixels can
// pass 0 for it when it names its files.
std::string PictureName(const ::testing::TestParamInfo<PictureParam>& info) {
  return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "TopDown" : "BottomUp");
}

class DibPicture : public ::testing::TestWithParam<PictureParam> {
 protected:
  const PictureSpec& Spec() const { return std::get<0>(GetParam()); }
  bool TopDown() const { return std::get<1>(GetParam()); }
  BuiltPicture Built() const { return BuildPicture(Spec(), TopDown()); }
};

TEST_P(DibPicture, IsAcceptedWithItsLayout) {
  const BuiltPicture built = Built();
  std::string why;
  const std::optional<Dib> dib = Dib::FromPacked(built.Packed, &why);
  ASSERT_TRUE(dib) << why;
  EXPECT_EQ(dib->Width(), Spec().Width);
  EXPECT_EQ(dib->Height(), Spec().Rows);
  EXPECT_EQ(dib->TopDown(), TopDown());
  EXPECT_EQ(dib->BitCount(), Spec().BitCount);
  EXPECT_EQ(dib->Stride(), built.Stride);
  EXPECT_EQ(dib->PixelOffset(), built.PixelOffset);
  // The bytes come back unchanged whether biSizeImage is exact or 0; a correction here would mean
  // that a valid header was taken for a damaged one.
  EXPECT_EQ(dib->Packed(), built.Packed);
}

TEST_P(DibPicture, EncodesFileHeaderThenPackedBytes) {
  const BuiltPicture built = Built();
  const std::optional<Dib> dib = Dib::FromPacked(built.Packed);
  ASSERT_TRUE(dib);
  const std::string file = EncodeBmp(*dib);
  ASSERT_EQ(file.size(), 14 + built.Packed.size());
  // A BMP file puts 14 bytes in front of the packed DIB: the file size at offset 2 and the start
  // of the rows at offset 10, both counted from the start of the file. For Bits24 that is 14 + 88
  // = 102 and 14 + 40 = 54. The reserved bytes between them stay zero.
  std::string header(14, '\0');
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header, 2, static_cast<std::uint32_t>(14 + built.Packed.size()));
  PutU32(header, 10, static_cast<std::uint32_t>(14 + built.PixelOffset));
  EXPECT_EQ(file.substr(0, 14), header);
  EXPECT_EQ(file.substr(14), built.Packed);
}

// Take keeps the very buffer it is given: a picture of a gigabyte is not held twice.
TEST_P(DibPicture, TakeKeepsItsBufferAndAcceptsWhatACopyWould) {
  const BuiltPicture built = Built();
  // The extra 4096 bytes also keep the string too long for a small-string buffer, so its
  // characters live on the heap and a move hands over the same address. The pointer is read before
  // the move, and the equality of Packed below shows that the tail is cut off in place.
  std::string given = built.Packed + std::string(4096, '\x7E');  // over-allocated by its owner
  const char* bytes = given.data();
  std::string why;
  const std::optional<Dib> taken = Dib::Take(std::move(given), &why);
  ASSERT_TRUE(taken) << why;
  EXPECT_EQ(taken->Packed().data(), bytes) << "the bytes were copied";
  const std::optional<Dib> copied = Dib::FromPacked(built.Packed);
  ASSERT_TRUE(copied);
  EXPECT_EQ(taken->Packed(), copied->Packed());
  EXPECT_EQ(taken->PixelOffset(), copied->PixelOffset());
  EXPECT_EQ(taken->Stride(), copied->Stride());
  EXPECT_EQ(taken->TopDown(), copied->TopDown());
}

// The n-th bit of a row (first pixel in the high bits, as a DIB stores it).
bool BitAt(const std::string& bytes, std::size_t rowStart, std::size_t bit) {
  // Bit 0 is the top bit of the first byte; bit 9 is in the second byte at shift 6. The cast keeps
  // a byte above 0x7F from being shifted as a negative number.
  return (static_cast<unsigned char>(bytes[rowStart + bit / 8]) >> (7 - bit % 8)) & 1;
}

// A corner is the picture a smaller screenshot of the same pixels would be: the same header,
// masks and colours, and the top left pixels, the right way up, whatever the depth.
TEST_P(DibPicture, CornerHoldsTheTopLeftPixelsAtTheSameDepth) {
  const BuiltPicture built = Built();
  const std::optional<Dib> dib = Dib::FromPacked(built.Packed);
  ASSERT_TRUE(dib);
  const int w = Spec().Width, h = Spec().Rows;
  // Sizes beyond both ends are covered: 0 and -3 are raised to 1, w + 9 and h + 9 are lowered to
  // the picture's own size, and w - 2 with the full height changes the width alone. The smallest
  // picture is 3 x 2, so w - 2 and h - 1 are still at least 1.
  const struct {
    int Width, Height, WantWidth, WantHeight;
  } cases[] = {{1, 1, 1, 1},         {2, 1, 2, 1},  {w - 1, h - 1, w - 1, h - 1}, {w, h, w, h},
               {w + 9, h + 9, w, h}, {0, -3, 1, 1}, {w - 2, h, w - 2, h}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    const Dib corner = DibCorner(*dib, c.Width, c.Height);
    ASSERT_EQ(corner.Width(), c.WantWidth);
    ASSERT_EQ(corner.Height(), c.WantHeight);
    std::string why;
    // Feeding the corner back through FromPacked checks that its header agrees with its bytes;
    // equal bytes mean that biSizeImage needed no correction for the smaller size.
    const std::optional<Dib> valid = Dib::FromPacked(corner.Packed(), &why);
    ASSERT_TRUE(valid) << why;
    EXPECT_EQ(valid->Packed(), corner.Packed()) << "a valid picture needs no repair";
    EXPECT_EQ(corner.TopDown(), TopDown());
    // The picture built with the corner's size has the same pixel values at the same places.
    PictureSpec small = Spec();
    small.Width = c.WantWidth;
    small.Rows = c.WantHeight;
    // Where the source writes biSizeImage, the expected picture has the size of the corner's rows
    // there, and 0 stays 0. The header comparison below therefore also checks that field, along
    // with width and height.
    const BuiltPicture expected = BuildPicture(small, TopDown());
    ASSERT_EQ(corner.PixelOffset(), expected.PixelOffset);
    ASSERT_EQ(corner.Stride(), expected.Stride);
    EXPECT_EQ(corner.Packed().substr(0, corner.PixelOffset()),
              expected.Packed.substr(0, expected.PixelOffset));
    // The pixels are compared bit by bit and no further than the last one, because the rest of a
    // row has no meaning and may differ: BuildPicture leaves 0xA5 bytes or zero bits there. Rows
    // are taken as stored, so for a bottom-up picture row 0 is the lowest row in both.
    const std::size_t bits = static_cast<std::size_t>(c.WantWidth) * Spec().BitCount;
    for (int row = 0; row < c.WantHeight; ++row) {
      const std::size_t at = corner.PixelOffset() + corner.Stride() * static_cast<std::size_t>(row);
      for (std::size_t bit = 0; bit < bits; ++bit)
        ASSERT_EQ(BitAt(corner.Packed(), at, bit), BitAt(expected.Packed, at, bit))
            << "row " << row << " bit " << bit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, DibPicture,
                         ::testing::Combine(::testing::ValuesIn(Pictures()), ::testing::Bool()), PictureName);

// --- ImageMagick reads our files back -----------------------------------------------

// Not in the Windows build: under Wine there is no ImageMagick ("convert" there is the
// file-system converter); the encoder is the portable core's, read back here on Linux.
#ifndef _WIN32

bool HaveImageMagick() {
  static const bool have = std::system("convert -version >/dev/null 2>&1") == 0;
  return have;
}

// A file that cannot be opened gives an empty string, which ParsePpm then refuses for lack of P6.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses a binary PPM (P6, maxval 255) into pixels, top row first.
bool ParsePpm(const std::string& ppm, int& width, int& height, std::vector<Rgb>& pixels) {
  std::size_t at = 0;
  // Skips white space and # comments, then reads digits from at onward; without a digit it returns
  // false and leaves value alone.
  auto nextNumber = [&](int& value) {
    while (at < ppm.size()) {
      if (ppm[at] == '#') {
        while (at < ppm.size() && ppm[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(ppm[at]))) {
        ++at;
      } else {
        break;
      }
    }
    if (at >= ppm.size() || !std::isdigit(static_cast<unsigned char>(ppm[at]))) return false;
    value = 0;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])))
      value = value * 10 + (ppm[at++] - '0');
    return true;
  };
  if (ppm.compare(0, 2, "P6") != 0) return false;
  at = 2;
  int maxval = 0;
  if (!nextNumber(width) || !nextNumber(height) || !nextNumber(maxval) || maxval != 255) return false;
  // Just one byte is skipped here, since a sample may itself have the value of a white-space
  // character. The rest must then fit exactly: 3 x 2 pixels need 18 bytes.
  ++at;  // the single white space before the samples
  if (ppm.size() - at != static_cast<std::size_t>(width) * height * 3) return false;
  for (std::size_t i = at; i + 2 < ppm.size(); i += 3)
    pixels.push_back({static_cast<unsigned char>(ppm[i]), static_cast<unsigned char>(ppm[i + 1]),
                      static_cast<unsigned char>(ppm[i + 2])});
  return true;
}

// The subclass gives these tests a suite of their own, instantiated apart from DibPicture but with
// its parameters and helpers.
class BmpAgainstImageMagick : public DibPicture {};

TEST_P(BmpAgainstImageMagick, ReadsBackTheSamePixels) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const BuiltPicture built = Built();
  const std::optional<Dib> dib = Dib::FromPacked(built.Packed);
  ASSERT_TRUE(dib);
  // The process in the name: two test runs side by side (other build trees) never share a file.
  const std::string base =
      ::testing::TempDir() + "capsmith_dib_" + std::to_string(getpid()) + "_" + PictureName({GetParam(), 0});
  const std::string bmp = base + ".bmp", ppm = base + ".ppm", err = base + ".err";
  {
    // The inner block closes the file, and so flushes it, before convert reads it.
    std::ofstream out(bmp, std::ios::binary);
    out << EncodeBmp(*dib);
  }
  // Alpha is dropped so that a reserved fourth byte cannot change the colours read.
  const std::string command = "convert '" + bmp + "' -alpha off -depth 8 'ppm:" + ppm + "' 2>'" + err + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadWholeFile(err);
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  ASSERT_TRUE(ParsePpm(ReadWholeFile(ppm), width, height, pixels));
  EXPECT_EQ(width, Spec().Width);
  EXPECT_EQ(height, Spec().Rows);
  ASSERT_EQ(pixels.size(), built.TopRowFirst.size());
  const int tolerance = built.Tolerance;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& want = built.TopRowFirst[i];
    const Rgb& got = pixels[i];
    EXPECT_TRUE(std::abs(got.R - want.R) <= tolerance && std::abs(got.G - want.G) <= tolerance &&
                std::abs(got.B - want.B) <= tolerance)
        << "pixel " << i % Spec().Width << "," << i / Spec().Width << " read as " << got.R << " " << got.G
        << " " << got.B << ", written as " << want.R << " " << want.G << " " << want.B;
  }
  // Reached when no ASSERT has failed; after a failed one the files written so far stay behind.
  std::remove(bmp.c_str());
  std::remove(ppm.c_str());
  std::remove(err.c_str());
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BmpAgainstImageMagick,
                         ::testing::Combine(::testing::ValuesIn(Pictures()), ::testing::Bool()), PictureName);

#endif  // !_WIN32

// --- Refusals ----------------------------------------------------------------------

struct RefusalCase {
  std::string Name;
  std::string Packed;
  std::string ReasonHas;  // part of the reason, to show which check refused it
};

// ClrUsed is left at 0, so an indexed depth gets its full table: 8 bits means 256 entries or 1024
// bytes, and the 3 x 2 picture is 40 + 1024 + 8 = 1072 bytes long.
std::string Valid(std::uint16_t bitCount, std::uint32_t compression = kBiRgb, std::int32_t width = 3,
                  std::int32_t rows = 2, bool topDown = false) {
  std::vector<std::uint32_t> masks;
  if (compression == kBiBitfields)
    masks = bitCount == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
                           : std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF};
  const std::uint32_t table = bitCount <= 8 ? 1u << bitCount : 0;
  PictureSpec spec{"", 40, bitCount, compression, width, rows, 0, table, masks, false};
  return BuildPicture(spec, topDown).Packed;
}

// The 24-bit 3 x 2 picture: a 40-byte header and 2 rows of 12 bytes, 64 bytes in all.
std::string Valid24() { return Valid(24); }

std::string With32(std::string packed, std::size_t at, std::uint32_t value) {
  PutU32(packed, at, value);
  return packed;
}

std::string With16(std::string packed, std::size_t at, std::uint16_t value) {
  PutU16(packed, at, value);
  return packed;
}

// Claims a size without the pixels to go with it, so the limits can be tried on pictures of a
// gigabyte and more without allocating them.
std::string HeaderOnly(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  std::string h = Valid24().substr(0, 40);
  PutU32(h, 4, static_cast<std::uint32_t>(width));
  PutU32(h, 8, static_cast<std::uint32_t>(height));
  PutU16(h, 14, bitCount);
  return h;
}

std::string V5Bitfields32(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) {
  PictureSpec spec{"", 124, 32, kBiBitfields, 3, 2, 0, 0, {red, green, blue}, false};
  std::string packed = BuildPicture(spec, false).Packed;
  // Offset 52 is the alpha mask, right after red, green and blue at 40, 44 and 48. An alpha of
  // 0xFF800000 shares bit 23 with a red mask of 0xFF0000.
  PutU32(packed, 52, alpha);
  return packed;
}

// Where two things are wrong at once, the expected reason also fixes the order of the checks:
// JustOverByteLimit has no pixels either, yet must be refused for its size.
std::vector<RefusalCase> RefusalCases() {
  const std::string v24 = Valid24();
  const std::string v8 = Valid(8);
  const std::string bf32 = Valid(32, kBiBitfields);
  const std::string bf16 = Valid(16, kBiBitfields);
  // The numbers in the reasons can be worked out. With ClrUsed 1 the 24-bit picture gives 4 of its
  // 24 row bytes to a colour table, leaving 20 of 24. A 65535-pixel row of 16 bits is padded to
  // 131072 bytes, so 8192 rows are exactly the limit of 1073741824 and 8193 exceed it. At 32 bits
  // the row is 262140 bytes, and 4096 of them make 1073725440.
  return {
      {"Empty", "", "too short"},
      {"ThreeBytes", v24.substr(0, 3), "too short"},
      {"HeaderCutShort", v24.substr(0, 39), "cut short at 39"},
      {"HeaderSizeBeyondBuffer", With32(v24, 0, 108), "108-byte header is cut short at 64"},
      {"V5HeaderBeyondBuffer", With32(v24, 0, 124), "cut short"},
      {"CoreHeader", With32(v24, 0, 12), "BITMAPCOREHEADER"},
      {"HeaderSizeZero", With32(v24, 0, 0), "not a known"},
      {"HeaderSizeHuge", With32(v24, 0, 0xFFFFFFFF), "not a known"},
      {"HeaderSize41", With32(v24, 0, 41), "not a known"},
      {"WidthZero", With32(v24, 4, 0), "width 0"},
      {"WidthNegative", With32(v24, 4, static_cast<std::uint32_t>(-3)), "width -3"},
      {"WidthMostNegative", With32(v24, 4, 0x80000000), "not positive"},
      {"HeightZero", With32(v24, 8, 0), "height is 0"},
      {"HeightInt32Min", With32(v24, 8, 0x80000000), "at most 65535"},
      {"WidthOverLimit", With32(v24, 4, 65536), "at most 65535"},
      {"TopDownHeightOverLimit", With32(v24, 8, static_cast<std::uint32_t>(-65536)), "at most 65535"},
      {"PlanesZero", With16(v24, 12, 0), "0 planes"},
      {"PlanesTwo", With16(v24, 12, 2), "2 planes"},
      {"BitCount0", With16(v24, 14, 0), "depth of 0"},
      {"BitCount2", With16(v24, 14, 2), "depth of 2"},
      {"BitCount7", With16(v24, 14, 7), "depth of 7"},
      {"BitCount64", With16(v24, 14, 64), "depth of 64"},
      {"Rle8", With32(v8, 16, 1), "run-length"},
      {"Rle4", With32(Valid(4), 16, 2), "run-length"},
      {"Jpeg", With32(v24, 16, 4), "JPEG or PNG"},
      {"Png", With32(v24, 16, 5), "JPEG or PNG"},
      {"AlphaBitfields", With32(bf32, 16, 6), "compression 6"},
      {"CompressionHuge", With32(v24, 16, 0x7FFFFFFF), "compression 2147483647"},
      {"BitfieldsAt24Bits", With32(v24, 16, 3), "16 or 32"},
      {"BitfieldsAt8Bits", With32(v8, 16, 3), "16 or 32"},
      {"BitfieldsWithoutRoomForMasks", bf32.substr(0, 48), "before its three masks"},
      {"BitfieldsMasksButNoPixels", bf32.substr(0, 52), "pixel data is cut short"},
      {"RedMaskZero", With32(bf32, 40, 0), "red bit-field mask is empty"},
      {"GreenMaskNotOneRun", With32(bf16, 44, 0x0F0F), "green bit-field mask is empty or not one run"},
      {"BlueMaskOverlapsGreen", With32(bf32, 48, 0x00FFFF), "blue bit-field mask overlaps"},
      {"MaskOutside16BitPixel", With32(bf16, 40, 0x1F0000), "outside the 16-bit pixel"},
      {"V5AlphaOverlapsRed", V5Bitfields32(0xFF0000, 0xFF00, 0xFF, 0xFF800000),
       "alpha bit-field mask overlaps"},
      {"ClrUsed257At8Bits", With32(v8, 32, 257), "too big for 8 bits"},
      {"ClrUsed3At1Bit", With32(Valid(1), 32, 3), "too big for 1 bits"},
      {"ClrUsed17At4Bits", With32(Valid(4), 32, 17), "too big for 4 bits"},
      {"ClrUsedHugeAt24Bits", With32(v24, 32, 0xFFFFFFFF), "at most 256"},
      {"ClrUsed257At32Bits", With32(Valid(32), 32, 257), "at most 256"},
      {"ColourTablePastTheEnd", With32(v24, 32, 10), "inside its colour table"},
      {"ColourTablePushesPixelsPastTheEnd", With32(v24, 32, 1), "pixel data is cut short: 20 of 24"},
      {"FullTableMissing", v8.substr(0, 40 + 1020), "inside its colour table"},
      {"PixelsShortByOne24", v24.substr(0, v24.size() - 1), "pixel data is cut short: 23 of 24"},
      {"PixelsShortByOne1", Valid(1).substr(0, Valid(1).size() - 1), "pixel data is cut short"},
      {"PixelsShortByOne8TopDown",
       Valid(8, kBiRgb, 5, 3, true).substr(0, Valid(8, kBiRgb, 5, 3, true).size() - 1),
       "pixel data is cut short: 23 of 24"},
      {"PixelsShortByOne32Bitfields", bf32.substr(0, bf32.size() - 1), "pixel data is cut short"},
      {"WidthTimesHeightOverflows", HeaderOnly(0x7FFFFFFF, 0x7FFFFFFF, 32), "at most 65535"},
      {"LargestDimensionsOverByteLimit", HeaderOnly(65535, 65535, 32), "at most 1073741824"},
      {"JustOverByteLimit", HeaderOnly(65535, -8193, 16), "at most 1073741824"},
      {"AtByteLimitButNoPixels", HeaderOnly(65535, 8192, 16), "0 of 1073741824 bytes"},
      // Under the byte limit, so only the missing rows refuse it.
      {"JustUnderByteLimitButNoPixels", HeaderOnly(65535, 4096, 32), "0 of 1073725440 bytes"},
  };
}

class DibRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DibRefusal, IsRefusedWithAReason) {
  std::string why;
  EXPECT_FALSE(Dib::FromPacked(GetParam().Packed, &why));
  // A refusal alone is not enough: the reason must come from the check the case is meant for, or a
  // case could pass because some other check fired first.
  EXPECT_NE(why.find(GetParam().ReasonHas), std::string::npos) << "reason: " << why;
}

INSTANTIATE_TEST_SUITE_P(Malformed, DibRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

TEST(DibRefusal, EveryPrefixOfAValidPictureIsRefused) {
  for (const PictureSpec& spec : Pictures()) {
    const std::string packed = BuildPicture(spec, false).Packed;
    // n stops one short of the full size, which is accepted below. That shows the last byte counts
    // in each of the pictures, and that a reason is given even for the empty prefix.
    for (std::size_t n = 0; n < packed.size(); ++n) {
      std::string why;
      EXPECT_FALSE(Dib::FromPacked(std::string_view(packed.data(), n), &why)) << spec.Name << " at " << n;
      EXPECT_FALSE(why.empty()) << spec.Name << " at " << n;
    }
    EXPECT_TRUE(Dib::FromPacked(packed)) << spec.Name;
  }
}

// Random damage to valid pictures: whatever is accepted must describe bytes really kept.
TEST(DibRefusal, DamagedPicturesNeverDescribeMissingBytes) {
  // The fixed seed gives the same sequence in each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    const PictureSpec& spec = Pictures()[static_cast<std::size_t>(round) % Pictures().size()];
    std::string packed = BuildPicture(spec, round % 2 == 0).Packed;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // Mostly the header, where damage matters.
      const std::size_t at = random() % 4 != 0 ? random() % 60 % packed.size() : random() % packed.size();
      // The first 60 bytes span a 40-byte header and the 12 bytes of masks that may follow it; the
      // second remainder would keep the index inside a shorter picture.
      packed[at] = static_cast<char>(random() & 0xFF);
    }
    std::string why;
    const std::optional<Dib> dib = Dib::FromPacked(packed, &why);
    if (!dib) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_LE(dib->Packed().size(), packed.size());
    // Accepted bytes may have been repaired, so they are checked against the layout the picture
    // reports rather than against the damaged input.
    EXPECT_EQ(dib->Packed().size(),
              dib->PixelOffset() + dib->Stride() * static_cast<std::size_t>(dib->Height()));
    EXPECT_GT(dib->Width(), 0);
    EXPECT_GT(dib->Height(), 0);
    EXPECT_EQ(EncodeBmp(*dib).size(), 14 + dib->Packed().size());
  }
}

// --- Accepted with repairs ------------------------------------------------------------

TEST(DibRefusal, TakeLeavesARefusedPictureAsItWas) {
  std::string damaged = Valid24();
  damaged.resize(damaged.size() - 1);
  const std::string before = damaged;
  std::string why;
  // std::move by itself moves nothing; Take decides whether to empty the string. On a refusal it
  // must not, so reading damaged afterwards is intended here.
  EXPECT_FALSE(Dib::Take(std::move(damaged), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(damaged, before);
}

TEST(DibAccepted, TrailingBytesAreDroppedFromThePictureAndTheFile) {
  const std::string packed = Valid(8, kBiRgb, 5, 3);
  // The picture is 40 + 1024 + 24 = 1088 bytes, so the file size field reads 1102 and does not
  // count the 37 extra bytes.
  const std::optional<Dib> dib = Dib::FromPacked(packed + std::string(37, '\x7E'));
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->Packed(), packed);
  const std::string file = EncodeBmp(*dib);
  EXPECT_EQ(file.substr(14), packed);
  EXPECT_EQ(ReadU32(file, 2), 14 + packed.size());
}

TEST(DibAccepted, WrongNonzeroSizeImageIsCorrectedAndZeroKept) {
  const std::string packed = Valid24();  // 24 bytes of rows, biSizeImage 0
  // Values just below and above the true 24 are corrected, as are the extremes 1 and 0xFFFFFFFF.
  // The comparison from offset 24 on shows that nothing after the four bytes of the field has
  // changed.
  for (std::uint32_t claimed : {1u, 23u, 25u, 0xFFFFFFFFu}) {
    const std::optional<Dib> dib = Dib::FromPacked(With32(packed, 20, claimed));
    ASSERT_TRUE(dib) << claimed;
    EXPECT_EQ(ReadU32(dib->Packed(), 20), 24u) << claimed;
    EXPECT_EQ(dib->Packed().substr(24), packed.substr(24)) << claimed;
  }
  const std::optional<Dib> zero = Dib::FromPacked(packed);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->Packed(), packed);
}

TEST(DibAccepted, V5ProfileOutsideTheKeptBytesBecomesSrgb) {
  PictureSpec spec{"", 124, 24, kBiRgb, 3, 2, 0, 0, {}, false};
  std::string packed = BuildPicture(spec, false).Packed;
  // Taken before the profile is appended: the profile lies behind the rows, at the offset stored
  // in the header, and is cut off like other trailing bytes. A header still pointing there would
  // describe bytes no longer kept, so the colour space becomes sRGB and the profile's offset and
  // size become 0.
  const std::size_t pixelEnd = packed.size();
  PutU32(packed, 56, 0x4D424544);  // PROFILE_EMBEDDED
  PutU32(packed, 112, static_cast<std::uint32_t>(pixelEnd));
  PutU32(packed, 116, 16);
  packed.append(16, 'P');
  const std::optional<Dib> dib = Dib::FromPacked(packed);
  ASSERT_TRUE(dib);
  ASSERT_EQ(dib->Packed().size(), pixelEnd);
  EXPECT_EQ(ReadU32(dib->Packed(), 56), 0x73524742u);  // 'sRGB'
  EXPECT_EQ(ReadU32(dib->Packed(), 112), 0u);
  EXPECT_EQ(ReadU32(dib->Packed(), 116), 0u);
}

TEST(DibAccepted, LimitsAreInclusive) {
  // 65535 x 1 at 1 bit and 1 x 65535 at 8 bits: the largest dimensions, small enough to build.
  std::string wide = HeaderOnly(65535, 1, 1);
  wide.append(8, '\0');     // two-entry colour table
  wide.append(8192, '\0');  // one row of 65535 bits, padded to 8192 bytes
  std::string why;
  const std::optional<Dib> w = Dib::FromPacked(wide, &why);
  ASSERT_TRUE(w) << why;
  EXPECT_EQ(w->Stride(), 8192u);
  std::string tall = HeaderOnly(1, -65535, 8);
  // One pixel of 8 bits is padded to 4 bytes, hence 4 * 65535 after the table of 256 entries. The
  // negative height shows that the limit applies to the number of rows, not to the signed value.
  tall.append(1024, '\0');
  tall.append(4 * 65535, '\0');
  const std::optional<Dib> t = Dib::FromPacked(tall, &why);
  ASSERT_TRUE(t) << why;
  EXPECT_TRUE(t->TopDown());
  EXPECT_EQ(t->Height(), 65535);
}

}  // namespace
}  // namespace capsmith

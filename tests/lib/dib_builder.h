#pragma once
// Builds packed DIBs and BMP files byte by byte for the tests and benchmarks of every
// platform, with the pixel values and the colours they stand for worked out here rather
// than by the code under test. The one place where a test writes a picture's fields.
//   PackedDib     a header, masks, colour table and rows as given
//   Rows          the rows of a picture from a value per pixel
//   BmpFile       a packed DIB behind a BITMAPFILEHEADER
//   BuildPicture  a whole picture of any layout from a PictureSpec, with its colours
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/little_endian.h"

namespace capsmith::dib_testing {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

struct Rgb {
  int R = 0, G = 0, B = 0;
};

// The fields of a BITMAPINFOHEADER: the first 40 bytes of every header version.
struct InfoHeader {
  std::uint32_t Size = 40;
  std::int32_t Width = 0;
  std::int32_t Height = 0;  // negative: top-down
  std::uint16_t Planes = 1;
  std::uint16_t BitCount = 24;
  std::uint32_t Compression = kBiRgb;
  std::uint32_t SizeImage = 0;
  std::int32_t XPelsPerMeter = 0;
  std::int32_t YPelsPerMeter = 0;
  std::uint32_t ClrUsed = 0;
  std::uint32_t ClrImportant = 0;
};

// The header (Size bytes, zero beyond the fields given; at least 40), the red, green and
// blue masks (inside a longer header, after a 40-byte one), the colour table, the rows.
inline std::string PackedDib(const InfoHeader& h, const std::vector<std::uint32_t>& masks,
                             const std::vector<Rgb>& table, const std::string& rows) {
  std::string d(h.Size > 40 ? h.Size : 40, '\0');
  PutU32(d, 0, h.Size);
  PutU32(d, 4, static_cast<std::uint32_t>(h.Width));
  PutU32(d, 8, static_cast<std::uint32_t>(h.Height));
  PutU16(d, 12, h.Planes);
  PutU16(d, 14, h.BitCount);
  PutU32(d, 16, h.Compression);
  PutU32(d, 20, h.SizeImage);
  PutU32(d, 24, static_cast<std::uint32_t>(h.XPelsPerMeter));
  PutU32(d, 28, static_cast<std::uint32_t>(h.YPelsPerMeter));
  PutU32(d, 32, h.ClrUsed);
  PutU32(d, 36, h.ClrImportant);
  for (std::size_t i = 0; i < masks.size(); ++i) {
    if (h.Size == 40) d.append(4, '\0');
    PutU32(d, h.Size == 40 ? d.size() - 4 : 40 + 4 * i, masks[i]);
  }
  for (const Rgb& c : table) {
    d.push_back(static_cast<char>(c.B));
    d.push_back(static_cast<char>(c.G));
    d.push_back(static_cast<char>(c.R));
    d.push_back('\0');
  }
  return d + rows;
}

inline std::size_t StrideOf(int width, int bitCount) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

// The rows of a width x height picture, bottom row first unless topDown. value(x, y), y
// counted from the top, is the pixel as stored: a table index at 1 to 8 bits (the first
// pixel in the high bits), else the little-endian 16, 24 or 32 bits. The unused bits of
// a row's last pixel byte are zero; the bytes that pad a row to 4 are pad.
inline std::string Rows(int width, int height, int bitCount, bool topDown,
                        const std::function<std::uint32_t(int x, int y)>& value, char pad = '\0') {
  const std::size_t stride = StrideOf(width, bitCount);
  std::string out;
  out.reserve(stride * static_cast<std::size_t>(height));
  for (int stored = 0; stored < height; ++stored) {
    const int y = topDown ? stored : height - 1 - stored;
    std::string row(stride, pad);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      if (bitCount <= 8) {
        const int bit = x * bitCount;
        auto& byte = reinterpret_cast<unsigned char&>(row[static_cast<std::size_t>(bit / 8)]);
        if (bit % 8 == 0) byte = 0;
        byte = static_cast<unsigned char>(byte | (v << (8 - bitCount - bit % 8)));
      } else {
        for (int i = 0; i < bitCount / 8; ++i)
          row[static_cast<std::size_t>(x * (bitCount / 8) + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
      }
    }
    out += row;
  }
  return out;
}

// A BMP file of a packed DIB whose rows start at pixelOffset, with gap unused bytes put
// between its colour table and its rows (bfOffBits says so).
inline std::string BmpFile(const std::string& packed, std::size_t pixelOffset, std::size_t gap = 0) {
  std::string f(14, '\0');
  f[0] = 'B', f[1] = 'M';
  f += packed.substr(0, pixelOffset);
  f += std::string(gap, '\x77');
  f += packed.substr(pixelOffset);
  PutU32(f, 2, static_cast<std::uint32_t>(f.size()));
  PutU32(f, 10, static_cast<std::uint32_t>(14 + pixelOffset + gap));
  return f;
}

struct PictureSpec {
  const char* Name;
  std::uint32_t HeaderSize;  // 40, 108 or 124
  std::uint16_t BitCount;
  std::uint32_t Compression;
  std::int32_t Width;
  std::int32_t Rows;
  std::uint32_t ClrUsed;             // as written in the header
  std::uint32_t TableEntries;        // colour table entries actually written
  std::vector<std::uint32_t> Masks;  // red, green, blue; empty for the BI_RGB defaults
  bool WriteSizeImage;               // biSizeImage exact, else 0
};

struct BuiltPicture {
  std::string Packed;
  std::size_t PixelOffset = 0;  // where the rows start, by the layout rules
  std::size_t Stride = 0;
  std::vector<Rgb> TopRowFirst;  // the colour of every pixel, top row first
  int Tolerance = 0;             // per channel, for channels narrower than 8 bits
};

inline Rgb PaletteColour(std::uint32_t i) {
  return {static_cast<int>((i * 37 + 11) & 255), static_cast<int>((i * 91 + 5) & 255),
          static_cast<int>((i * 53 + 200) & 255)};
}

inline std::vector<std::uint32_t> DirectMasks(const PictureSpec& s) {
  if (!s.Masks.empty()) return s.Masks;
  if (s.BitCount == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0x00FF00, 0x0000FF};
}

inline int LowBit(std::uint32_t m) {
  int n = 0;
  while (((m >> n) & 1) == 0) ++n;
  return n;
}

// Pixel values vary with both x and y, so a mirrored or flipped reading shows.
inline std::uint32_t IndexAt(const PictureSpec& s, int x, int y) {
  if (s.BitCount == 1) return (x + 2 * y) % 3 == 0 ? 1 : 0;
  return static_cast<std::uint32_t>(3 * x + 7 * y + 1) % s.TableEntries;
}

inline std::uint32_t ChannelAt(int channel, std::uint32_t max, int x, int y) {
  const int base[3] = {9 * x + 5 * y + 1, 3 * x + 11 * y + 7, 13 * x + 2 * y + 3};
  return static_cast<std::uint32_t>(base[channel] * 29) % (max + 1);
}

inline BuiltPicture BuildPicture(const PictureSpec& s, bool topDown) {
  BuiltPicture out;
  out.Stride = StrideOf(s.Width, s.BitCount);
  const std::size_t pixelBytes = out.Stride * static_cast<std::size_t>(s.Rows);
  InfoHeader h;
  h.Size = s.HeaderSize;
  h.Width = s.Width;
  h.Height = topDown ? -s.Rows : s.Rows;
  h.BitCount = s.BitCount;
  h.Compression = s.Compression;
  h.SizeImage = s.WriteSizeImage ? static_cast<std::uint32_t>(pixelBytes) : 0;
  h.XPelsPerMeter = h.YPelsPerMeter = 2835;
  h.ClrUsed = s.ClrUsed;
  const std::vector<std::uint32_t> masks = DirectMasks(s);
  std::vector<Rgb> table;
  for (std::uint32_t i = 0; i < s.TableEntries; ++i) table.push_back(PaletteColour(i));

  // The value and colour of every pixel, top row first.
  std::vector<std::uint32_t> values;
  for (int y = 0; y < s.Rows; ++y) {
    for (int x = 0; x < s.Width; ++x) {
      if (s.BitCount <= 8) {
        values.push_back(IndexAt(s, x, y));
        out.TopRowFirst.push_back(PaletteColour(values.back()));
        continue;
      }
      std::uint32_t value = 0;
      int c8[3];
      for (int ch = 0; ch < 3; ++ch) {
        const int low = LowBit(masks[ch]);
        const std::uint32_t max = masks[ch] >> low;
        const std::uint32_t v = ChannelAt(ch, max, x, y);
        value |= v << low;
        c8[ch] = static_cast<int>((v * 255 + max / 2) / max);
        if (max != 255) out.Tolerance = 1;
      }
      values.push_back(value);
      out.TopRowFirst.push_back({c8[0], c8[1], c8[2]});
    }
  }
  const std::string rows = Rows(
      s.Width, s.Rows, s.BitCount, topDown,
      [&](int x, int y) {
        return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.Width) + x];
      },
      static_cast<char>(0xA5));  // padding a reader must skip
  out.Packed =
      PackedDib(h, s.Compression == kBiBitfields ? masks : std::vector<std::uint32_t>{}, table, rows);
  if (s.HeaderSize > 40) {
    PutU32(out.Packed, 56, 0x73524742);                   // 'sRGB'
    if (s.HeaderSize >= 124) PutU32(out.Packed, 108, 4);  // LCS_GM_IMAGES
  }
  out.PixelOffset = out.Packed.size() - rows.size();
  return out;
}

}  // namespace capsmith::dib_testing

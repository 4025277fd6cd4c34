/*
 * Turns a PictureSpec into a packed DIB together with the facts a test compares it with: where the
 * rows start, the stride and the colour of each pixel. BuildPicture puts header, masks, colour
 * table and rows in that order into one string. Pixel values depend on x and y and on the spec's
 * depth, table and masks, but not on the picture's size, which lets a test build a smaller picture
 * and expect the same pixels in its top left corner. The functions keep no state between calls.
 */
#pragma once
// Builds small packed DIBs byte by byte for the picture tests, with the pixel values and
// the colours they stand for worked out here rather than by the code under test.
#include <cstdint>
#include <string>
#include <vector>

namespace capsmith::dib_testing {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

struct Rgb {
  int R = 0, G = 0, B = 0;
};

// The fields are written as they are, with no check that they agree. At 4 and 8 bits TableEntries
// must be above 0, and ClrUsed 0 stands for a full table, as in 16 entries at 4 bits.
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

inline void Put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

inline Rgb PaletteColour(std::uint32_t i) {
  return {static_cast<int>((i * 37 + 11) & 255), static_cast<int>((i * 91 + 5) & 255),
          static_cast<int>((i * 53 + 200) & 255)};
}

inline std::vector<std::uint32_t> DirectMasks(const PictureSpec& s) {
  if (!s.Masks.empty()) return s.Masks;
  if (s.BitCount == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0x00FF00, 0x0000FF};
}

// Needs a mask with at least one bit set, since the loop has no other end. 0x07E0 gives 5.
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
  // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
  // bytes, the last byte being padding.
  out.Stride = ((static_cast<std::size_t>(s.Width) * s.BitCount + 31) / 32) * 4;
  const std::size_t pixelBytes = out.Stride * static_cast<std::size_t>(s.Rows);
  std::string& d = out.Packed;
  d.assign(s.HeaderSize, '\0');
  Put32(d, 0, s.HeaderSize);
  Put32(d, 4, static_cast<std::uint32_t>(s.Width));
  Put32(d, 8, static_cast<std::uint32_t>(topDown ? -s.Rows : s.Rows));
  Put16(d, 12, 1);
  Put16(d, 14, s.BitCount);
  Put32(d, 16, s.Compression);
  Put32(d, 20, s.WriteSizeImage ? static_cast<std::uint32_t>(pixelBytes) : 0);
  Put32(d, 24, 2835);
  Put32(d, 28, 2835);
  Put32(d, 32, s.ClrUsed);
  const std::vector<std::uint32_t> masks = DirectMasks(s);
  // The longer headers have room for the masks at offset 40; after a 40-byte header they are
  // appended and push the colour table and rows back by 12 bytes.
  if (s.HeaderSize > 40) {
    if (s.Compression == kBiBitfields)
      for (int i = 0; i < 3; ++i) Put32(d, 40 + 4 * i, masks[i]);
    Put32(d, 56, 0x73524742);                   // 'sRGB'
    if (s.HeaderSize >= 124) Put32(d, 108, 4);  // LCS_GM_IMAGES
  } else if (s.Compression == kBiBitfields) {
    for (int i = 0; i < 3; ++i) {
      d.append(4, '\0');
      Put32(d, d.size() - 4, masks[i]);
    }
  }
  for (std::uint32_t i = 0; i < s.TableEntries; ++i) {
    const Rgb c = PaletteColour(i);
    d.push_back(static_cast<char>(c.B));
    d.push_back(static_cast<char>(c.G));
    d.push_back(static_cast<char>(c.R));
    d.push_back('\0');
  }
  out.PixelOffset = d.size();

  std::vector<std::string> rows;
  for (int y = 0; y < s.Rows; ++y) {
    std::string row(out.Stride, static_cast<char>(0xA5));  // padding a reader must skip
    for (int x = 0; x < s.Width; ++x) {
      std::uint32_t value;
      Rgb colour;
      if (s.BitCount <= 8) {
        value = IndexAt(s, x, y);
        colour = PaletteColour(value);
        const int bit = x * s.BitCount;
        const int shift = 8 - s.BitCount - bit % 8;
        unsigned char& byte = reinterpret_cast<unsigned char&>(row[static_cast<std::size_t>(bit / 8)]);
        // The first pixel of a byte clears the 0xA5 fill, because pixel values are only ORed in.
        // At 4 bits, pixel 0 goes to shift 4 and pixel 1 to shift 0 of the same byte.
        if (x * s.BitCount % 8 == 0) byte = 0;
        byte = static_cast<unsigned char>(byte | (value << shift));
      } else {
        value = 0;
        int c8[3];
        for (int ch = 0; ch < 3; ++ch) {
          const int low = LowBit(masks[ch]);
          const std::uint32_t max = masks[ch] >> low;
          const std::uint32_t v = ChannelAt(ch, max, x, y);
          value |= v << low;
          // Scales to 0..255 with rounding: 29 of 31 gives (7395 + 15) / 31 = 239. Another reader
          // may round a narrow channel differently, hence the tolerance of 1; 8-bit channels must
          // match exactly.
          c8[ch] = static_cast<int>((v * 255 + max / 2) / max);
          if (max != 255) out.Tolerance = 1;
        }
        colour = {c8[0], c8[1], c8[2]};
        for (int i = 0; i < s.BitCount / 8; ++i)
          row[static_cast<std::size_t>(x * (s.BitCount / 8) + i)] =
              static_cast<char>((value >> (8 * i)) & 0xFF);
      }
      out.TopRowFirst.push_back(colour);
    }
    rows.push_back(row);
  }
  if (topDown) {
    for (const std::string& row : rows) d += row;
  } else {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) d += *it;
  }
  return out;
}

}  // namespace capsmith::dib_testing

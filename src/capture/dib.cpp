#include "capture/dib.h"

#include "capture/capture_limits.h"
#include "capture/little_endian.h"

#include <algorithm>
#include <utility>

namespace capsmith {
namespace {

// Header sizes with a layout of their own (all of kDibHeaderSizes).
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kCoreHeaderSize = 12;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;

// Field offsets inside the info header.
constexpr std::size_t kWidthAt = 4;
constexpr std::size_t kHeightAt = 8;
constexpr std::size_t kPlanesAt = 12;
constexpr std::size_t kBitCountAt = 14;
constexpr std::size_t kCompressionAt = 16;
constexpr std::size_t kSizeImageAt = 20;
constexpr std::size_t kClrUsedAt = 32;
constexpr std::size_t kMasksAt = 40;  // red, green, blue, then alpha from V3 on
constexpr std::size_t kCsTypeAt = 56;
constexpr std::size_t kProfileDataAt = 112;
constexpr std::size_t kProfileSizeAt = 116;

constexpr std::uint32_t kLcsSrgb = 0x73524742;          // 'sRGB'
constexpr std::uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'

// A colour table on a 16/24/32-bit picture only hints at a palette for 8-bit displays.
constexpr std::uint32_t kMaxDirectColourTable = 256;

// One unbroken run of set bits.
bool IsContiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  const std::uint32_t lowest = mask & (~mask + 1);
  const std::uint32_t above = mask + lowest;  // 0 when the run reaches bit 31
  return (above & (above - 1)) == 0;
}

std::string U(std::uint64_t v) { return std::to_string(v); }

// Checks the red, green, blue (and, where present, alpha) masks of a BI_BITFIELDS picture.
bool MasksValid(std::string_view b, std::size_t at, bool hasAlpha, std::uint16_t bitCount,
                std::string& reason) {
  const std::uint32_t depthBits = bitCount == 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << bitCount) - 1);
  static const char* const kNames[] = {"red", "green", "blue", "alpha"};
  std::uint32_t seen = 0;
  for (int i = 0; i < (hasAlpha ? 4 : 3); ++i) {
    const std::uint32_t mask = ReadU32(b, at + 4 * static_cast<std::size_t>(i));
    if (i == 3 && mask == 0) break;  // no alpha channel
    if (!IsContiguous(mask)) {
      reason = std::string("the ") + kNames[i] + " bit-field mask is empty or not one run of bits";
      return false;
    }
    if ((mask & ~depthBits) != 0) {
      reason =
          std::string("the ") + kNames[i] + " bit-field mask lies outside the " + U(bitCount) + "-bit pixel";
      return false;
    }
    if ((mask & seen) != 0) {
      reason = std::string("the ") + kNames[i] + " bit-field mask overlaps another mask";
      return false;
    }
    seen |= mask;
  }
  return true;
}

}  // namespace

bool IsDibHeaderSize(std::uint32_t size) {
  for (std::uint32_t known : kDibHeaderSizes)
    if (size == known) return true;
  return false;
}

bool IsDibBitCount(std::uint16_t bits) {
  for (std::uint16_t known : kDibBitCounts)
    if (bits == known) return true;
  return false;
}

std::optional<Dib::Layout> Dib::Check(std::string_view packed, std::string* why) {
  std::string reason;
  auto refuse = [&](std::string text) -> std::optional<Layout> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  const std::uint64_t have = packed.size();

  if (have < 4) return refuse("the picture is too short to hold a bitmap header (" + U(have) + " bytes)");
  const std::uint32_t headerSize = ReadU32(packed, 0);
  if (headerSize == kCoreHeaderSize)
    return refuse("the picture has an old 12-byte BITMAPCOREHEADER, which is not supported");
  if (!IsDibHeaderSize(headerSize))
    return refuse("the picture's header size " + U(headerSize) + " is not a known bitmap header size");
  if (have < headerSize)
    return refuse("the picture's " + U(headerSize) + "-byte header is cut short at " + U(have) + " bytes");

  const std::int32_t width = ReadI32(packed, kWidthAt);
  const std::int32_t height = ReadI32(packed, kHeightAt);
  const std::uint16_t planes = ReadU16(packed, kPlanesAt);
  const std::uint16_t bitCount = ReadU16(packed, kBitCountAt);
  const std::uint32_t compression = ReadU32(packed, kCompressionAt);
  const std::uint32_t sizeImage = ReadU32(packed, kSizeImageAt);
  const std::uint32_t clrUsed = ReadU32(packed, kClrUsedAt);

  if (width <= 0) return refuse("the picture's width " + std::to_string(width) + " is not positive");
  if (height == 0) return refuse("the picture's height is 0");
  // Widened so that negating INT32_MIN cannot overflow.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : std::int64_t{height};
  if (width > kMaxDimension || rows > kMaxDimension)
    return refuse("the picture is " + std::to_string(width) + " x " + std::to_string(rows) +
                  " pixels; at most " + U(kMaxDimension) + " each way is accepted");
  if (planes != 1) return refuse("the picture has " + U(planes) + " planes instead of 1");
  if (!IsDibBitCount(bitCount))
    return refuse("the picture's depth of " + U(bitCount) + " bits per pixel is not supported");

  if (compression == kBiRle8 || compression == kBiRle4)
    return refuse("run-length compressed pictures (BI_RLE8, BI_RLE4) are not supported");
  if (compression == kBiJpeg || compression == kBiPng)
    return refuse("JPEG or PNG compressed pictures are not supported");
  if (compression == kBiBitfields && bitCount != 16 && bitCount != 32)
    return refuse("bit-field masks (BI_BITFIELDS) need 16 or 32 bits per pixel, not " + U(bitCount));
  if (compression != kBiRgb && compression != kBiBitfields)
    return refuse("the picture's compression " + U(compression) + " is not supported");

  // With a 40-byte header the three masks follow it; later headers hold them inside.
  std::uint64_t offset = headerSize;
  if (compression == kBiBitfields) {
    if (headerSize == kInfoHeaderSize) {
      if (have < offset + 12)
        return refuse("the picture says BI_BITFIELDS but is cut short before its three masks");
      offset += 12;
    }
    if (!MasksValid(packed, kMasksAt, headerSize >= kV3HeaderSize, bitCount, reason)) return refuse(reason);
  }

  std::uint64_t colours = clrUsed;
  if (bitCount <= 8) {
    const std::uint32_t most = std::uint32_t{1} << bitCount;
    if (clrUsed > most)
      return refuse("the picture's colour table of " + U(clrUsed) + " entries is too big for " + U(bitCount) +
                    " bits per pixel (at most " + U(most) + ")");
    if (clrUsed == 0) colours = most;
  } else if (clrUsed > kMaxDirectColourTable) {
    return refuse("the picture's colour table of " + U(clrUsed) + " entries is too big (at most " +
                  U(kMaxDirectColourTable) + " on a " + U(bitCount) + "-bit picture)");
  }
  offset += colours * 4;
  if (have < offset)
    return refuse("the picture is cut short inside its colour table of " + U(colours) + " entries");

  const std::uint64_t stride = ((std::uint64_t(width) * bitCount + 31) / 32) * 4;
  const std::uint64_t pixelBytes = stride * std::uint64_t(rows);
  if (pixelBytes > kMaxPixelBytes)
    return refuse("the picture's pixels would take " + U(pixelBytes) + " bytes; at most " +
                  U(kMaxPixelBytes) + " are accepted");
  const std::uint64_t needed = offset + pixelBytes;
  if (have < needed)
    return refuse("the picture's pixel data is cut short: " + U(have - offset) + " of " + U(pixelBytes) +
                  " bytes are there");

  Layout layout;
  layout.Bytes = static_cast<std::size_t>(needed);
  // The rows are measured from the dimensions and checked against the bytes present, so a
  // wrong nonzero biSizeImage is only corrected, lest a reader of our file trust it; zero
  // is the usual value for uncompressed pictures and is kept.
  layout.FixSizeImage = sizeImage != 0 && sizeImage != pixelBytes;
  layout.PixelBytes = static_cast<std::uint32_t>(pixelBytes);
  // A V5 colour profile lies outside the bytes kept; fall back to sRGB rather than write
  // an offset pointing past the file.
  if (headerSize == kV5HeaderSize) {
    const std::uint32_t csType = ReadU32(packed, kCsTypeAt);
    layout.DropProfile = csType == kProfileLinked || csType == kProfileEmbedded;
  }
  layout.Width = width;
  layout.Height = static_cast<std::int32_t>(rows);
  layout.TopDown = height < 0;
  layout.BitCount = bitCount;
  layout.PixelOffset = static_cast<std::size_t>(offset);
  layout.Stride = static_cast<std::size_t>(stride);
  return layout;
}

Dib Dib::Made(std::string bytes, const Layout& layout) {
  Dib dib;
  // Bytes past the last row (some programs over-allocate) are not part of the picture.
  bytes.resize(layout.Bytes);
  dib.Packed_ = std::move(bytes);
  if (layout.FixSizeImage) PutU32(dib.Packed_, kSizeImageAt, layout.PixelBytes);
  if (layout.DropProfile) {
    PutU32(dib.Packed_, kCsTypeAt, kLcsSrgb);
    PutU32(dib.Packed_, kProfileDataAt, 0);
    PutU32(dib.Packed_, kProfileSizeAt, 0);
  }
  dib.Width_ = layout.Width;
  dib.Height_ = layout.Height;
  dib.TopDown_ = layout.TopDown;
  dib.BitCount_ = layout.BitCount;
  dib.PixelOffset_ = layout.PixelOffset;
  dib.Stride_ = layout.Stride;
  return dib;
}

std::optional<Dib> Dib::FromPacked(std::string_view packed, std::string* why) {
  const std::optional<Layout> layout = Check(packed, why);
  if (!layout) return std::nullopt;
  return Made(std::string(packed.substr(0, layout->Bytes)), *layout);
}

std::optional<Dib> Dib::Take(std::string&& packed, std::string* why) {
  const std::optional<Layout> layout = Check(packed, why);
  if (!layout) return std::nullopt;
  return Made(std::move(packed), *layout);
}

std::string BmpFileHeader(const Dib& picture) {
  constexpr std::uint32_t kFileHeaderSize = 14;
  std::string header;
  header.reserve(kFileHeaderSize);
  header += "BM";
  // FromPacked keeps the picture under 1 GiB + headers, so these fit in 32 bits.
  AppendU32(header, static_cast<std::uint32_t>(kFileHeaderSize + picture.Packed().size()));
  AppendU16(header, 0);
  AppendU16(header, 0);
  AppendU32(header, static_cast<std::uint32_t>(kFileHeaderSize + picture.PixelOffset()));
  return header;
}

std::string EncodeBmp(const Dib& picture) { return BmpFileHeader(picture) + picture.Packed(); }

Dib DibCorner(const Dib& picture, int width, int height) {
  const std::int32_t w = std::clamp<std::int32_t>(width, 1, picture.Width());
  const std::int32_t h = std::clamp<std::int32_t>(height, 1, picture.Height());
  // The same header, masks and colour table with the corner's size, and from each of its
  // rows the bytes that hold its first w pixels: left-aligned, so this holds at any depth.
  const std::size_t stride = (static_cast<std::size_t>(w) * picture.BitCount() + 31) / 32 * 4;
  const std::string& all = picture.Packed();
  std::string packed;
  packed.reserve(picture.PixelOffset() + stride * static_cast<std::size_t>(h));
  packed.assign(all, 0, picture.PixelOffset());
  PutU32(packed, kWidthAt, static_cast<std::uint32_t>(w));
  PutU32(packed, kHeightAt, static_cast<std::uint32_t>(picture.TopDown() ? -h : h));
  if (ReadU32(packed, kSizeImageAt) != 0)
    PutU32(packed, kSizeImageAt, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
  // Stored top row first when top-down; otherwise the picture's top rows are the last.
  const std::size_t first = picture.TopDown() ? 0 : static_cast<std::size_t>(picture.Height() - h);
  for (std::size_t row = first; row < first + static_cast<std::size_t>(h); ++row)
    packed.append(all, picture.PixelOffset() + picture.Stride() * row, stride);
  Dib corner;
  corner.Packed_ = std::move(packed);
  corner.Width_ = w;
  corner.Height_ = h;
  corner.TopDown_ = picture.TopDown();
  corner.BitCount_ = picture.BitCount();
  corner.PixelOffset_ = picture.PixelOffset();
  corner.Stride_ = stride;
  return corner;
}

}  // namespace capsmith

#pragma once
// The picture taken from the clipboard: a packed DIB (an info header of 40 bytes or a
// later one, bit-field masks where the header is 40 bytes long and says BI_BITFIELDS,
// the colour table, the pixel rows), checked against the bytes really there before
// any use, because it comes from another program.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace capsmith {

// The bitmap info headers a packed DIB may start with: BITMAPINFOHEADER, its V2 and V3
// extensions (RGB and RGBA masks inside), BITMAPV4HEADER and BITMAPV5HEADER.
inline constexpr std::uint32_t kDibHeaderSizes[] = {40, 52, 56, 108, 124};
// The depths a picture may have, in bits per pixel.
inline constexpr std::uint16_t kDibBitCounts[] = {1, 4, 8, 16, 24, 32};

bool IsDibHeaderSize(std::uint32_t size);
bool IsDibBitCount(std::uint16_t bits);

class Dib {
 public:
  // Validates packed; on refusal returns nothing and says why in *why (if given).
  // Accepted: headers of 40, 52, 56, 108 or 124 bytes; 1, 4, 8, 16, 24 or 32 bits per
  // pixel; BI_RGB, or BI_BITFIELDS at 16 and 32 bits with contiguous, non-overlapping
  // masks inside the pixel; one plane; width 1..65535, height 1..65535 either way up;
  // a colour table of at most 2^bits entries up to 8 bits, at most 256 above; at most
  // 1 GiB of pixel rows. Refused: the 12-byte core header, RLE, JPEG and PNG pictures.
  // The pixel rows are measured from the dimensions and must all be in packed; bytes
  // after them are dropped. A nonzero biSizeImage that disagrees is rewritten to the
  // true size (zero is kept); a V5 header's linked or embedded colour profile, which
  // lies outside the kept bytes, is replaced by sRGB.
  static std::optional<Dib> FromPacked(std::string_view packed, std::string* why = nullptr);
  // The same, keeping packed's own buffer instead of a copy (a picture may be a gigabyte):
  // packed is emptied when accepted and left as it was when refused.
  static std::optional<Dib> Take(std::string&& packed, std::string* why = nullptr);

  const std::string& Packed() const { return Packed_; }
  std::int32_t Width() const { return Width_; }
  std::int32_t Height() const { return Height_; }  // always positive
  bool TopDown() const { return TopDown_; }
  std::uint16_t BitCount() const { return BitCount_; }
  // Offset of the first pixel row inside Packed() (header + masks + colour table).
  std::size_t PixelOffset() const { return PixelOffset_; }
  std::size_t Stride() const { return Stride_; }

 private:
  // What the checks found: the bytes kept, the fields to put right, the dimensions.
  struct Layout {
    std::size_t Bytes = 0;
    bool FixSizeImage = false;
    std::uint32_t PixelBytes = 0;
    bool DropProfile = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool TopDown = false;
    std::uint16_t BitCount = 0;
    std::size_t PixelOffset = 0;
    std::size_t Stride = 0;
  };
  static std::optional<Layout> Check(std::string_view packed, std::string* why);
  static Dib Made(std::string bytes, const Layout& layout);
  friend Dib DibCorner(const Dib& picture, int width, int height);

  Dib() = default;
  std::string Packed_;
  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  bool TopDown_ = false;
  std::uint16_t BitCount_ = 0;
  std::size_t PixelOffset_ = 0;
  std::size_t Stride_ = 0;
};

// The whole Windows BMP file for a validated picture: BITMAPFILEHEADER + the packed
// DIB, at the picture's own size and depth.
std::string EncodeBmp(const Dib& picture);
// Just the 14-byte BITMAPFILEHEADER: the file is this followed by Packed(), which a
// large picture is then written from without being copied.
std::string BmpFileHeader(const Dib& picture);

// The top left corner of a picture, at most width x height pixels (at least 1 x 1), as
// a picture of its own at the same depth, header and colours: all a window that can
// show only so much of a screenshot needs to keep of it.
Dib DibCorner(const Dib& picture, int width, int height);

}  // namespace capsmith

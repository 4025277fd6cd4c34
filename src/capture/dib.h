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

class Dib {
 public:
  // Validates packed; on refusal returns nothing and says why in *why (if given).
  static std::optional<Dib> FromPacked(std::string_view packed, std::string* why = nullptr);

  const std::string& Packed() const { return Packed_; }
  std::int32_t Width() const { return Width_; }
  std::int32_t Height() const { return Height_; }  // always positive
  bool TopDown() const { return TopDown_; }
  std::uint16_t BitCount() const { return BitCount_; }
  // Offset of the first pixel row inside Packed() (header + masks + colour table).
  std::size_t PixelOffset() const { return PixelOffset_; }
  std::size_t Stride() const { return Stride_; }

 private:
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

}  // namespace capsmith

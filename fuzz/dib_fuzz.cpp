// Packed-DIB validation and the BMP encoder on arbitrary bytes. An accepted picture must
// describe exactly the bytes it keeps: every row it claims is read from a buffer of the
// exact size, so ASan reports any row that lies past the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/dib.h"
#include "capture/little_endian.h"

namespace {

using capsmith::Dib;
using capsmith::ReadU16;
using capsmith::ReadU32;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "dib_fuzz: check failed: %s\n", what);
  std::abort();
}

// Bytes FromPacked may rewrite: biSizeImage, and a V5 header's colour-space type and
// profile offset and size.
bool MayBeRewritten(std::size_t at, std::uint32_t headerSize) {
  if (at >= 20 && at < 24) return true;
  if (headerSize == 124 && ((at >= 56 && at < 60) || (at >= 112 && at < 120))) return true;
  return false;
}

// Reads every byte of every row from a copy without spare capacity.
std::uint32_t TouchRows(const std::string& bytes, std::size_t pixelOffset, std::size_t stride,
                        std::int32_t height) {
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  std::uint32_t sum = 0;
  for (std::int32_t row = 0; row < height; ++row) {
    const unsigned char* p = exact.get() + pixelOffset + static_cast<std::size_t>(row) * stride;
    for (std::size_t i = 0; i < stride; ++i) sum += p[i];
  }
  return sum;
}

bool SameDib(const Dib& a, const Dib& b) {
  return a.Packed() == b.Packed() && a.Width() == b.Width() && a.Height() == b.Height() &&
         a.TopDown() == b.TopDown() && a.BitCount() == b.BitCount() && a.PixelOffset() == b.PixelOffset() &&
         a.Stride() == b.Stride();
}

volatile std::uint32_t Sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<Dib> dib = Dib::FromPacked(input, &why);
  const std::optional<Dib> silent = Dib::FromPacked(input);
  Check(dib.has_value() == silent.has_value() && (!dib || SameDib(*dib, *silent)),
        "the answer depends on whether a reason is asked for");
  if (!dib) {
    Check(!why.empty(), "a refusal gives no reason");
    return 0;
  }

  const std::string& packed = dib->Packed();
  Check(packed.size() <= size, "the picture keeps more bytes than it was given");
  Check(packed.size() >= 40, "the picture is shorter than an info header");
  const std::uint32_t headerSize = ReadU32(packed, 0);
  const std::uint16_t bits = dib->BitCount();
  Check(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32,
        "an unsupported depth was accepted");
  Check(dib->Width() >= 1 && dib->Width() <= 65535, "width out of range");
  Check(dib->Height() >= 1 && dib->Height() <= 65535, "height out of range");
  Check(dib->Width() == static_cast<std::int32_t>(ReadU32(packed, 4)), "Width() is not biWidth");
  const std::int32_t rawHeight = static_cast<std::int32_t>(ReadU32(packed, 8));
  Check(dib->TopDown() == (rawHeight < 0), "TopDown() disagrees with the sign of biHeight");
  Check(static_cast<std::int64_t>(dib->Height()) ==
            (rawHeight < 0 ? -std::int64_t{rawHeight} : std::int64_t{rawHeight}),
        "Height() is not |biHeight|");
  Check(ReadU16(packed, 14) == bits, "BitCount() is not biBitCount");

  const std::uint64_t stride = ((std::uint64_t(dib->Width()) * bits + 31) / 32) * 4;
  Check(dib->Stride() == stride, "Stride() is not the 4-byte padded row");
  const std::uint64_t pixelBytes = stride * std::uint64_t(dib->Height());
  // The rows follow the header, the three masks a 40-byte header has for BI_BITFIELDS,
  // and the colour table: biClrUsed entries, or all 2^bits when that is 0 up to 8 bits.
  const std::uint32_t clrUsed = ReadU32(packed, 32);
  const bool outsideMasks = headerSize == 40 && ReadU32(packed, 16) == 3;
  const std::uint64_t colours = clrUsed == 0 && bits <= 8 ? (std::uint64_t{1} << bits) : clrUsed;
  Check(dib->PixelOffset() == headerSize + (outsideMasks ? 12 : 0) + colours * 4,
        "the pixel rows do not start after the header, masks and colour table");
  Check(dib->PixelOffset() + pixelBytes == packed.size(),
        "the kept bytes are not header + tables + exactly the rows");
  const std::uint32_t sizeImage = ReadU32(packed, 20);
  Check(sizeImage == 0 || sizeImage == pixelBytes, "a wrong biSizeImage was kept");

  // Everything but the documented rewrites is the caller's own bytes.
  for (std::size_t i = 0; i < packed.size(); ++i)
    if (packed[i] != input[i] && !MayBeRewritten(i, headerSize))
      Check(false, "a byte of the picture differs from the input");
  if (headerSize == 124) {
    const std::uint32_t csType = ReadU32(packed, 56);
    Check(csType != 0x4C494E4Bu && csType != 0x4D424544u,
          "a colour profile outside the kept bytes is still referred to");
  }

  Sink = TouchRows(packed, dib->PixelOffset(), dib->Stride(), dib->Height());

  // Validation is stable: what it kept is accepted again, unchanged.
  const std::optional<Dib> again = Dib::FromPacked(packed);
  Check(again && SameDib(*dib, *again), "the kept picture does not validate to itself");

  const std::string file = capsmith::EncodeBmp(*dib);
  Check(file.size() == 14 + packed.size(), "the BMP file is not file header + picture");
  Check(file[0] == 'B' && file[1] == 'M', "the BMP file does not start with BM");
  Check(ReadU32(file, 2) == file.size(), "bfSize is not the file's size");
  Check(ReadU32(file, 6) == 0, "the reserved words are not zero");
  const std::uint32_t offBits = ReadU32(file, 10);
  Check(offBits == 14 + dib->PixelOffset(), "bfOffBits does not point at the first row");
  Check(std::string_view(file).substr(14) == packed, "the BMP's DIB part is not the picture");
  Sink = TouchRows(file, offBits, dib->Stride(), dib->Height());

  const std::optional<Dib> fromFile = Dib::FromPacked(std::string_view(file).substr(14));
  Check(fromFile && SameDib(*dib, *fromFile), "the BMP's DIB part does not validate to itself");

  // Taken over, the same picture, in the very buffer given.
  std::string given(input);
  const char* buffer = given.data();
  const std::optional<Dib> taken = Dib::Take(std::move(given));
  Check(taken && SameDib(*dib, *taken), "the picture taken over is not the one copied");
  Check(taken->Packed().data() == buffer, "the picture taken over was copied");

  // A corner of a size the input's last bytes choose is a valid picture of its own, kept
  // as it is, with the top left pixels' rows.
  const int w = size > 0 ? 1 + data[size - 1] % (dib->Width() + 2) : 1;
  const int h = size > 1 ? 1 + data[size - 2] % (dib->Height() + 2) : 1;
  const Dib corner = DibCorner(*dib, w, h);
  Check(corner.Width() == std::min(w, dib->Width()) && corner.Height() == std::min(h, dib->Height()),
        "the corner is not the size asked for, within the picture");
  const std::optional<Dib> cornerAgain = Dib::FromPacked(corner.Packed());
  Check(cornerAgain && SameDib(corner, *cornerAgain), "the corner does not validate to itself");
  Sink = TouchRows(corner.Packed(), corner.PixelOffset(), corner.Stride(), corner.Height());
  return 0;
}

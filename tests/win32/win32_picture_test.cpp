// Pictures as the windows and the printer draw them: every depth and layout the core
// accepts becomes the same 24-bit rows, the right way up.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/dib.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {
namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 3;
// Colours every depth below can hold exactly.
const std::uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00};

std::uint32_t Expected(int x, int y) { return kColours[(x + 2 * y) % 6]; }

struct Layout {
  const char* Name;
  WORD Bits;
  DWORD Compression;
  bool TopDown;
  std::vector<DWORD> Masks;  // after a 40-byte header (BI_BITFIELDS)
};

// A packed DIB of the layout, pixel (x, y) counted from the top = Expected(x, y).
std::string MakeDib(const Layout& layout) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = kWidth;
  h.biHeight = layout.TopDown ? -kHeight : kHeight;
  h.biPlanes = 1;
  h.biBitCount = layout.Bits;
  h.biCompression = layout.Compression;
  std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
  for (DWORD mask : layout.Masks) dib.append(reinterpret_cast<const char*>(&mask), 4);
  if (layout.Bits <= 8) {
    for (int i = 0; i < (1 << layout.Bits); ++i) {
      const std::uint32_t c = kColours[i % 6];
      const unsigned char quad[4] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8),
                                     static_cast<unsigned char>(c >> 16), 0};
      dib.append(reinterpret_cast<const char*>(quad), 4);
    }
  }
  const int stride = (kWidth * layout.Bits + 31) / 32 * 4;
  for (int stored = 0; stored < kHeight; ++stored) {
    const int y = layout.TopDown ? stored : kHeight - 1 - stored;
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t c = Expected(x, y);
      const int index = (x + 2 * y) % 6;
      const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      switch (layout.Bits) {
        case 1:
        case 4:
        case 8: {
          const int bit = x * layout.Bits;
          row[bit / 8] = static_cast<char>(row[bit / 8] | (index << (8 - layout.Bits - bit % 8)));
          break;
        }
        case 16: {
          const unsigned v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);  // 5-6-5
          row[x * 2] = static_cast<char>(v & 0xFF), row[x * 2 + 1] = static_cast<char>(v >> 8);
          break;
        }
        case 24:
          row[x * 3] = static_cast<char>(b), row[x * 3 + 1] = static_cast<char>(g),
                  row[x * 3 + 2] = static_cast<char>(r);
          break;
        case 32:
          std::memcpy(&row[x * 4], &c, 4);  // 0x00RRGGBB, as the masks say
          break;
      }
    }
    dib += row;
  }
  return dib;
}

TEST(Win32Picture, EveryLayoutBecomesTheSameUprightRows) {
  const Layout layouts[] = {
      {"24-bit bottom-up", 24, BI_RGB, false, {}},
      {"24-bit top-down", 24, BI_RGB, true, {}},
      {"8-bit with a colour table", 8, BI_RGB, false, {}},
      {"4-bit top-down with a colour table", 4, BI_RGB, true, {}},
      {"16-bit 5-6-5 bit fields", 16, BI_BITFIELDS, false, {0xF800, 0x07E0, 0x001F}},
      {"32-bit bit fields top-down", 32, BI_BITFIELDS, true, {0xFF0000, 0x00FF00, 0x0000FF}},
      {"32-bit plain", 32, BI_RGB, false, {}},
  };
  for (const Layout& layout : layouts) {
    std::string why;
    const auto dib = Dib::FromPacked(MakeDib(layout), &why);
    ASSERT_TRUE(dib) << layout.Name << ": " << why;
    ScreenPicture picture;
    ASSERT_TRUE(MakeScreenPicture(*dib, picture).Ok()) << layout.Name;
    ASSERT_EQ(picture.Width(), kWidth);
    ASSERT_EQ(picture.Height(), kHeight);  // bottom-up
    const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
    ASSERT_EQ(picture.Rows.size(), stride * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      const unsigned char* row = picture.Rows.data() + stride * static_cast<std::size_t>(kHeight - 1 - y);
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t got =
            static_cast<std::uint32_t>(row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3]);
        EXPECT_EQ(got, Expected(x, y)) << layout.Name << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace capsmith::win32

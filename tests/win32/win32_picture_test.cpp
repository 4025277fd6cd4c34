// Pictures as the windows and the printer draw them: every depth and layout the core
// accepts becomes the same 24-bit rows, the right way up.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/dib.h"
#include "dib_builder.h"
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
  dib_testing::InfoHeader h;
  h.Width = kWidth;
  h.Height = layout.TopDown ? -kHeight : kHeight;
  h.BitCount = layout.Bits;
  h.Compression = layout.Compression;
  std::vector<dib_testing::Rgb> table;
  if (layout.Bits <= 8) {
    for (int i = 0; i < (1 << layout.Bits); ++i) {
      const std::uint32_t c = kColours[i % 6];
      table.push_back(
          {static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)});
    }
  }
  const auto value = [&layout](int x, int y) -> std::uint32_t {
    const std::uint32_t c = Expected(x, y);
    const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (layout.Bits <= 8) return static_cast<std::uint32_t>((x + 2 * y) % 6);
    if (layout.Bits == 16) return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);  // 5-6-5
    return c;  // 0x00RRGGBB, as the masks (or BI_RGB) say
  };
  const std::vector<std::uint32_t> masks(layout.Masks.begin(), layout.Masks.end());
  return dib_testing::PackedDib(h, masks, table,
                                dib_testing::Rows(kWidth, kHeight, layout.Bits, layout.TopDown, value));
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

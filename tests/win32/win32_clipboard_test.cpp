// The Win32 clipboard of xcapt32.exe against the real (Wine) clipboard: what goes in
// comes out byte for byte, a lying picture is refused by the core, a clipboard held
// open elsewhere offers nothing, and the owners' marks are seen.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "capture/dib.h"
#include "platform/win32/win32_clipboard.h"
#include "win32_clipboard_test_support.h"

namespace capsmith::win32 {
namespace {

using namespace cliptest;

// A packed DIB of width x height at 24 bits, bottom-up, pixel (x, y) = colour(x, y).
std::string Dib24(int width, int height, std::uint32_t (*colour)(int, int)) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
  // Rows of a DIB are padded to a multiple of four bytes: 3 pixels are 9 bytes and take 12, 17
  // pixels are 51 and take 52.
  const int stride = (width * 3 + 3) / 4 * 4;
  // A positive height means the bottom row is stored first, so the rows are written from height -
  // 1 down to 0.
  for (int row = height - 1; row >= 0; --row) {
    std::string line(static_cast<std::size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = colour(x, row);
      // Pixels are stored blue, green, red, while the colour is 0xRRGGBB: its lowest byte goes
      // first.
      line[x * 3] = static_cast<char>(rgb & 0xFF);
      line[x * 3 + 1] = static_cast<char>((rgb >> 8) & 0xFF);
      line[x * 3 + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
    dib += line;
  }
  return dib;
}

// Red grows by 40 a column and green by 60 a row, over a fixed blue: pixel (4, 2) is 0xA0785A.
// From x = 7 on, red overflows its byte; Dib24 keeps the low eight bits, but a direct comparison
// with PixelAt holds only for x up to 6 and y up to 4.
std::uint32_t Gradient(int x, int y) {
  return static_cast<std::uint32_t>((x * 40) << 16 | (y * 60) << 8 | 0x5A);
}

// The colour of pixel (x, y) of a validated picture of 24 or 32 bits (masks as BGR).
std::uint32_t PixelAt(const Dib& dib, int x, int y) {
  // In a bottom-up picture the row at the top is last in memory: y = 0 of 3 rows is stored row 2.
  const int row = dib.TopDown() ? y : dib.Height() - 1 - y;
  const auto* p = reinterpret_cast<const unsigned char*>(dib.Packed().data() + dib.PixelOffset() +
                                                         dib.Stride() * static_cast<std::size_t>(row)) +
                  x * (dib.BitCount() / 8);
  // Only the three colour bytes are combined; the fourth byte of a 32-bit pixel is left out, so
  // both depths compare alike.
  return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

TEST_F(Win32ClipboardTest, TextComesBackByteForByteUpToItsNul) {
  struct Case {
    std::string Put;  // with its terminating NUL
    std::string Expected;
  };
  const std::string longText(200000, 'x');
  // The lengths are spelled out so that the NUL counts, and so that "cut" keeps the bytes hidden
  // behind its inner NUL. The literal with \xA3 is split because the 5 after it would be read as
  // another hex digit.
  const Case cases[] = {
      {std::string("plain", 6), "plain"},
      {std::string("two\r\nlines\r\n", 13), "two\r\nlines\r\n"},
      {std::string("", 1), ""},
      {std::string("caf\xE9 \xA3"
                   "5",
                   8),
       "caf\xE9 \xA3"
       "5"},  // ANSI bytes stay as they are
      {std::string("cut\0hidden", 11), "cut"},
      {longText + '\0', longText},
  };
  for (const Case& c : cases) {
    PutText(Other, c.Put);
    const ClipboardFormats formats = Clip->Formats();
    EXPECT_TRUE(formats.Text);
    EXPECT_FALSE(formats.Bitmap);
    std::string got;
    ASSERT_TRUE(Clip->GetText(got).Ok());
    EXPECT_EQ(got, c.Expected) << "put " << c.Put.size() << " bytes";
  }
}

TEST_F(Win32ClipboardTest, DibComesBackAsTheSamePicture) {
  std::string topDown = Dib24(3, 2, Gradient);
  // Only the sign of the height changes: the same bytes are now read top row first, so this is the
  // first picture upside down.
  reinterpret_cast<BITMAPINFOHEADER*>(topDown.data())->biHeight = -2;
  std::string bitfields32(40, '\0');
  {
    BITMAPINFOHEADER h{};
    // With BI_BITFIELDS three colour masks stand between the 40-byte header and the pixels: 40 +
    // 12 + 8 = 60 bytes here.
    h.biSize = 40, h.biWidth = 2, h.biHeight = 1, h.biPlanes = 1, h.biBitCount = 32,
    h.biCompression = BI_BITFIELDS;
    std::memcpy(bitfields32.data(), &h, sizeof h);
    const DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    bitfields32.append(reinterpret_cast<const char*>(masks), sizeof masks);
    const DWORD pixels[2] = {0x00123456, 0x00ABCDEF};
    bitfields32.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
  }
  for (const std::string& packed : {Dib24(3, 2, Gradient), Dib24(17, 5, Gradient), topDown, bitfields32}) {
    // Global makes a fresh block for each put, because the system owns a block once
    // SetClipboardData has accepted it.
    PutAs(Other, {{CF_DIB, Global(packed)}});
    EXPECT_TRUE(Clip->Formats().Bitmap);
    std::string got;
    ASSERT_TRUE(Clip->GetBitmap(got).Ok());
    const auto expected = Dib::FromPacked(packed);
    const auto picture = Dib::FromPacked(got);
    ASSERT_TRUE(expected && picture);
    // The block may be longer than the picture; the core keeps only the picture.
    EXPECT_EQ(picture->Packed(), expected->Packed());
  }
}

TEST_F(Win32ClipboardTest, DibWithALyingHeaderIsRefusedByTheCore) {
  struct Case {
    const char* What;
    void (*Lie)(BITMAPINFOHEADER&);
  };
  // Each lie is told over the same 88 bytes, a 40-byte header and 4 rows of 12. 30000 rows would
  // need 360000 bytes, a header of 200 is longer than the whole block, and 8 bits can index 256
  // colours at most.
  const Case cases[] = {
      {"far more rows than bytes", [](BITMAPINFOHEADER& h) { h.biHeight = 30000; }},
      {"a width beyond any screen", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }},
      {"a header size that is no header", [](BITMAPINFOHEADER& h) { h.biSize = 200; }},
      {"a colour table bigger than the depth allows",
       [](BITMAPINFOHEADER& h) { h.biBitCount = 8, h.biClrUsed = 100000; }},
  };
  for (const Case& c : cases) {
    std::string packed = Dib24(4, 4, Gradient);
    // The header is changed before Global copies the bytes, so the clipboard holds the lie.
    c.Lie(*reinterpret_cast<BITMAPINFOHEADER*>(packed.data()));
    PutAs(Other, {{CF_DIB, Global(packed)}});
    EXPECT_TRUE(Clip->Formats().Bitmap) << c.What;  // the look a read needs
    std::string got;
    ASSERT_TRUE(Clip->GetBitmap(got).Ok()) << c.What;  // handed over unvalidated
    std::string why;
    EXPECT_FALSE(Dib::FromPacked(got, &why)) << c.What;
    EXPECT_FALSE(why.empty()) << c.What;
  }
}

TEST_F(Win32ClipboardTest, DeviceBitmapBecomesAPackedDibWithItsPixels) {
  const std::string packed = Dib24(5, 3, Gradient);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
  HDC screen = GetDC(nullptr);
  // Two equal bitmaps are needed: the clipboard takes over the first, while the second stays ours
  // to convert and delete. The pixels start at byte 40, as a 24-bit DIB without masks has no
  // colour table.
  HBITMAP put = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, packed.data() + 40, info, DIB_RGB_COLORS);
  HBITMAP mine = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, packed.data() + 40, info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(put && mine);

  // Both routes: the clipboard's (CF_DIB made from CF_BITMAP, or our conversion) and
  // our own conversion of a bitmap handle.
  PutAs(Other, {{CF_BITMAP, put}});
  EXPECT_TRUE(Clip->Formats().Bitmap);
  std::string fromClipboard, fromHandle;
  ASSERT_TRUE(Clip->GetBitmap(fromClipboard).Ok());
  ASSERT_TRUE(PackedDibFromBitmap(mine, fromHandle).Ok());
  DeleteObject(mine);
  for (const std::string* got : {&fromClipboard, &fromHandle}) {
    std::string why;
    const auto picture = Dib::FromPacked(*got, &why);
    ASSERT_TRUE(picture) << why;
    EXPECT_EQ(picture->Width(), 5);
    EXPECT_EQ(picture->Height(), 3);
    // PixelAt reads three bytes a pixel, so a shallower picture must stop the test here.
    ASSERT_GE(picture->BitCount(), 24);  // Xvfb runs at 24 bits
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*picture, x, y), Gradient(x, y)) << x << "," << y;
  }
}

// Another thread holds the clipboard open until told to let go.
class Holder {
 public:
  // Returns once the clipboard is held or the attempt has failed; callers tell the two apart with
  // Holding().
  explicit Holder(bool write)
      : Thread_([this, write] {
          if (OpenClipboard(nullptr)) {
            if (write) {
              EmptyClipboard();
              SetClipboardData(CF_TEXT, Global(std::string("mid-write", 10)));
            }
            // Set after the write, so a test that sees Holding() knows the text is already in
            // place.
            Holding_ = true;
            while (!Release_) Sleep(5);
            CloseClipboard();
          }
          // Set on failure as well, or the constructor would wait forever for a clipboard that was
          // never opened.
          Done_ = true;
        }) {
    // Emptying tells the last owner (a window of ours): answer it while we wait.
    while (!Holding_ && !Done_) {
      Pump();
      Sleep(5);
    }
  }
  // The flag must come before the join: the thread keeps the clipboard open until it sees it.
  ~Holder() {
    Release_ = true;
    Thread_.join();
  }
  bool Holding() const { return Holding_; }

 private:
  // Atomic because the test's thread and the holder's both use them.
  std::atomic<bool> Holding_{false}, Release_{false}, Done_{false};
  Thread Thread_;  // last: it starts after the flags exist
};

TEST_F(Win32ClipboardTest, ClipboardHeldOpenElsewhereOffersNothingAndIsNotEmptied) {
  PutText(Other, std::string("before", 7));
  {
    // The inner block limits the hold: its end closes the clipboard before the last reads.
    Holder holder(/*write=*/true);
    ASSERT_TRUE(holder.Holding());
    EXPECT_FALSE(Clip->Formats().Any());
    std::string text;
    EXPECT_FALSE(Clip->GetText(text).Ok());
    std::string dib;
    EXPECT_FALSE(Clip->GetBitmap(dib).Ok());
    const Status emptied = Clip->Empty();
    EXPECT_FALSE(emptied.Ok());
    EXPECT_FALSE(emptied.Description.empty());
  }
  // Let go: the writer's text is there, untouched.
  EXPECT_TRUE(Clip->Formats().Text);
  std::string text;
  ASSERT_TRUE(Clip->GetText(text).Ok());
  // Neither "before" nor nothing: the refused Empty() has not taken effect later either.
  EXPECT_EQ(text, "mid-write");
}

TEST_F(Win32ClipboardTest, ReadsFailWhileAReaderHoldsItOpen) {
  PutText(Other, std::string("kept", 5));
  // The look succeeds before the hold begins, so the failed read below is due to the hold and not
  // to a missing look.
  ASSERT_TRUE(Clip->Formats().Text);
  Holder holder(/*write=*/false);
  ASSERT_TRUE(holder.Holding());
  std::string text;
  EXPECT_FALSE(Clip->GetText(text).Ok());
  EXPECT_FALSE(Clip->Empty().Ok());
}

TEST_F(Win32ClipboardTest, OwnersMarksAndOtherFormatsAreSeen) {
  // Registering a name again yields the same number, so these match the formats the clipboard
  // under test looks for by name.
  const UINT ignore = RegisterClipboardFormatA("Clipboard Viewer Ignore");
  const UINT exclude = RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing");
  const UINT history = RegisterClipboardFormatA("CanIncludeInClipboardHistory");
  const UINT files = RegisterClipboardFormatA("Capsmith Test Files");
  // Lambdas rather than shared handles, since every put gives its blocks away.
  auto dword = [](DWORD v) { return Global(std::string(reinterpret_cast<const char*>(&v), sizeof v)); };
  auto text = [] { return Global(std::string("secret", 7)); };

  // For the first two marks a single zero byte is enough to make the copy a secret.
  PutAs(Other, {{CF_TEXT, text()}, {ignore, Global(std::string(1, '\0'))}});
  EXPECT_TRUE(Clip->Formats().Secret);
  PutAs(Other, {{CF_TEXT, text()}, {exclude, Global(std::string(1, '\0'))}});
  EXPECT_TRUE(Clip->Formats().Secret);
  // The history mark is judged by its value: 0 makes the copy a secret, 1 does not, so its mere
  // presence must not count.
  PutAs(Other, {{CF_TEXT, text()}, {history, dword(0)}});
  EXPECT_TRUE(Clip->Formats().Secret);
  PutAs(Other, {{CF_TEXT, text()}, {history, dword(1)}});
  EXPECT_FALSE(Clip->Formats().Secret);

  // A format that is neither text nor picture still counts as something on the clipboard, and
  // Empty() must clear it too.
  PutAs(Other, {{files, Global(std::string("a.txt", 6))}});
  const ClipboardFormats other = Clip->Formats();
  EXPECT_TRUE(other.Other);
  EXPECT_FALSE(other.Text || other.Bitmap || other.Secret);
  EXPECT_TRUE(other.Any());
  ASSERT_TRUE(Clip->Empty().Ok());
  EXPECT_EQ(CountClipboardFormats(), 0);
}

}  // namespace
}  // namespace capsmith::win32

// The Windows clipboard's text beyond the ANSI code page: read in Unicode, handed over
// in the code page's form (the very bytes of an ANSI text that converts exactly), with
// its UTF-8 form and the characters the code page lacks, against the real (Wine)
// clipboard. The code page is the Western one (1252) here.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_clipboard.h"
#include "win32_clipboard_test_support.h"

namespace capsmith::win32 {
namespace {

using namespace cliptest;

HGLOBAL Wide(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  std::memcpy(GlobalLock(h), text.c_str(), bytes);
  GlobalUnlock(h);
  return h;
}

struct ReadCase {
  const char* Name;
  std::wstring Unicode;  // put as CF_UNICODETEXT alone; empty: Ansi as CF_TEXT alone
  std::string Ansi;
  std::string Bytes;  // what ReadText hands over
  std::string Utf8;
  std::vector<char32_t> Lost;
};

class Win32TextTest : public Win32ClipboardTest {
 protected:
  void SetUp() override {
    Win32ClipboardTest::SetUp();
    if (GetACP() != 1252) GTEST_SKIP() << "the code page is " << GetACP() << ", not 1252";
  }
};

TEST_F(Win32TextTest, ReadsUnicodeAndSaysWhatTheCodePageLacks) {
  const ReadCase cases[] = {
      {"beyond the code page",
       L"h\u00e9llo \u2713 \u65e5\u672c",
       "",
       "h\xe9llo ? ??",
       "h\xc3\xa9llo \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac",
       {0x2713, 0x65E5, 0x672C}},
      {"each lost character named once",
       L"\u2713\u2713x\u2713",
       "",
       "??x?",
       "\xe2\x9c\x93\xe2\x9c\x93x\xe2\x9c\x93",
       {0x2713}},
      {"exactly in the code page",
       L"caf\u00e9 \u20ac5",
       "",
       "caf\xe9 \x80"
       "5",
       "caf\xc3\xa9 \xe2\x82\xac"
       "5",
       {}},
      {"ASCII has one form", L"plain\r\ntext", "", "plain\r\ntext", "", {}},
      {"a character outside the first plane",
       L"a\U0001F600b",
       "",
       "a??b",
       "a\xf0\x9f\x98\x80"
       "b",
       {0x1F600}},
      {"a lone surrogate",
       std::wstring(L"x") + wchar_t(0xD800) + L"y",
       "",
       "x?y",
       "x\xef\xbf\xbdy",
       {0xD800}},
      // Best fit would make it "a": still not the text, so still named.
      {"a best-fit character", L"\u0101", "", "a", "\xc4\x81", {0x0101}},
      // An ANSI owner's bytes come back as they are, with their UTF-8 form.
      {"an ANSI text", L"", std::string("caf\xe9\0", 5), "caf\xe9", "caf\xc3\xa9", {}},
      {"empty", L"", std::string("", 1), "", "", {}},
  };
  for (const ReadCase& c : cases) {
    if (c.Unicode.empty())
      PutText(Other, c.Ansi);
    else
      PutAs(Other, {{CF_UNICODETEXT, Wide(c.Unicode)}});
    ASSERT_TRUE(Clip->Formats().Text) << c.Name;
    capsmith::ClipboardText read;
    ASSERT_TRUE(Clip->ReadText(read).Ok()) << c.Name;
    EXPECT_EQ(read.Bytes, c.Bytes) << c.Name;
    EXPECT_EQ(read.Utf8, c.Utf8) << c.Name;
    EXPECT_EQ(read.Lost, c.Lost) << c.Name;
    std::string bytes;
    ASSERT_TRUE(Clip->GetText(bytes).Ok()) << c.Name;
    EXPECT_EQ(bytes, c.Bytes) << c.Name;
  }
}

TEST_F(Win32TextTest, ABigUnicodeTextIsReadWhole) {
  std::wstring big(300000, L'\u00e9');
  big += L"\u2713";
  PutAs(Other, {{CF_UNICODETEXT, Wide(big)}});
  ASSERT_TRUE(Clip->Formats().Text);
  capsmith::ClipboardText read;
  ASSERT_TRUE(Clip->ReadText(read).Ok());
  EXPECT_EQ(read.Bytes, std::string(300000, '\xe9') + "?");
  EXPECT_EQ(read.Utf8.size(), 600003u);
  EXPECT_EQ(read.Lost, std::vector<char32_t>{0x2713});
}

}  // namespace
}  // namespace capsmith::win32

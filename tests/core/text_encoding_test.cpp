// A text the clipboard has in Unicode: the code page's form as ever, unless that loses
// characters, which a text file begun as UTF-8 then keeps and any other file names in
// the status box; never changed in silence.
#include <gtest/gtest.h>

#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

constexpr const char* kTxt = "C:\\caps\\screen.TXT";
constexpr const char* kBom = "\xEF\xBB\xBF";

// "héllo ✓ 日本" under the Western code page: é is there, the others are not.
ClipboardText Lossy() {
  ClipboardText t;
  t.Bytes = "h\xe9llo ? ??";
  t.Utf8 = "h\xc3\xa9llo \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac";
  t.Lost = {0x2713, 0x65E5, 0x672C};
  return t;
}

// "café": exactly in the code page.
ClipboardText Exact() {
  ClipboardText t;
  t.Bytes = "caf\xe9";
  t.Utf8 = "caf\xc3\xa9";
  return t;
}

ClipboardText Ascii() {
  ClipboardText t;
  t.Bytes = "plain";
  return t;
}

constexpr const char* kLossyNote =
    " (3 characters the system's code page lacks replaced: U+2713 U+65E5 U+672C; to keep them, use a text "
    "file begun as UTF-8, as Notepad saves it)";

struct EncodingCase {
  const char* Name;
  bool FileThere;
  std::string Before;  // the text file's content before the copy
  ClipboardText Text;
  std::string After;  // what is appended
  std::string Note;   // after "Append <file>" in the status box
};

class TextEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(TextEncoding, TheFileDecidesTheForm) {
  const EncodingCase& c = GetParam();
  AppFixture f;
  if (c.FileThere) f.Fake.Files->Put(kTxt, c.Before);
  f.Start();
  f.Fake.Clip->SetUnicodeText(c.Text);
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Content(kTxt), c.Before + c.After);
  EXPECT_EQ(f.Fake.Windows->Text(FormId::startfrm, "Text3"), std::string("Append ") + kTxt + c.Note);
  EXPECT_FALSE(f.Fake.Clip->Formats().Any());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextEncoding,
    ::testing::Values(EncodingCase{"LossyIntoAnAnsiFile", true, "old\r\n", Lossy(), "h\xe9llo ? ??\r\n",
                                   kLossyNote},
                      EncodingCase{"LossyIntoANewFile", false, "", Lossy(), "h\xe9llo ? ??\r\n", kLossyNote},
                      EncodingCase{"LossyIntoAUtf8File", true, std::string(kBom) + "old\r\n", Lossy(),
                                   "h\xc3\xa9llo \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac\r\n", ""},
                      EncodingCase{"LossyIntoAFileOfTheMarkAlone", true, kBom, Lossy(),
                                   "h\xc3\xa9llo \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac\r\n", ""},
                      EncodingCase{"ExactIntoAnAnsiFileAsEver", true, "old\r\n", Exact(), "caf\xe9\r\n", ""},
                      // A UTF-8 file is not given code page bytes it cannot read.
                      EncodingCase{"ExactIntoAUtf8File", true, kBom, Exact(), "caf\xc3\xa9\r\n", ""},
                      EncodingCase{"AsciiIntoAUtf8File", true, kBom, Ascii(), "plain\r\n", ""},
                      // Two bytes of the mark are no mark.
                      EncodingCase{"LossyIntoAFileBegunAlmostAsUtf8", true, "\xEF\xBB", Lossy(),
                                   "h\xe9llo ? ??\r\n", kLossyNote}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.Name); });

TEST(TextEncodingMore, TextsThatDifferOnlyInWhatTheCodePageLacksAreTwoCopies) {
  AppFixture f;
  f.Fake.Files->Put(kTxt, kBom);
  f.Start();
  ClipboardText tick = Lossy();
  ClipboardText cross = Lossy();
  cross.Utf8 = "h\xc3\xa9llo \xe2\x9c\x97 \xe6\x97\xa5\xe6\x9c\xac";  // ✗ where ✓ was
  cross.Lost = {0x2717, 0x65E5, 0x672C};
  f.Fake.Clip->SetUnicodeText(tick);
  f.Tick();
  f.Fake.Clip->SetUnicodeText(cross);
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Content(kTxt), std::string(kBom) + tick.Utf8 + "\r\n" + cross.Utf8 + "\r\n");
}

TEST(TextEncodingMore, ManyLostCharactersAreCountedAndTheFirstNamed) {
  AppFixture f;
  f.Start();
  ClipboardText t;
  t.Bytes = std::string(12, '?');
  for (char32_t c = 0x4E00; c < 0x4E0C; ++c) t.Lost.push_back(c);
  t.Utf8 = "(twelve ideographs)";
  f.Fake.Clip->SetUnicodeText(t);
  f.Tick();
  EXPECT_EQ(f.Fake.Windows->Text(FormId::startfrm, "Text3"),
            std::string("Append ") + kTxt +
                " (12 characters the system's code page lacks replaced: U+4E00 U+4E01 U+4E02 U+4E03 U+4E04 "
                "U+4E05 U+4E06 U+4E07 and 4 more; to keep them, use a text file begun as UTF-8, as Notepad "
                "saves it)");
}

TEST(TextEncodingMore, AKeptTextTakesTheFormOfTheFileThatFinallyTakesIt) {
  // Refused by one file, kept (in both forms, through the keeping file and a restart),
  // then written to a file begun as UTF-8: in UTF-8, nothing replaced.
  AppFixture f;
  f.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\caps\\screen\r\nC:\\gone\\t.txt\r\n");
  f.Start();
  f.Fake.Clip->SetUnicodeText(Lossy());
  f.Tick();
  AppFixture next;
  next.Fake.Files->Files = f.Fake.Files->Files;
  next.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\caps\\screen\r\nC:\\caps\\u.txt\r\n");
  next.Fake.Files->Put("C:\\caps\\u.txt", kBom);
  next.Start();
  next.Tick();
  EXPECT_EQ(next.Fake.Files->Content("C:\\caps\\u.txt"), std::string(kBom) + Lossy().Utf8 + "\r\n");
  EXPECT_EQ(next.Fake.Windows->Text(FormId::startfrm, "Text3"), "Append C:\\caps\\u.txt");
}

}  // namespace
}  // namespace capsmith

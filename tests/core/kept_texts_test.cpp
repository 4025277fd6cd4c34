// No captured text is ever on disk nowhere and off the clipboard at once: a text that
// the text file refused is kept in a file of its own from that moment, the newest stays
// on the clipboard, the program's end names where they are, and the next start writes
// them to the text file before any newer text.
#include <gtest/gtest.h>

#include "capture/kept_texts.h"
#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

constexpr const char* kGone = "C:\\gone\\t.txt";
constexpr const char* kInProgram = "C:\\caps\\xcapt32.kept.txt";
constexpr const char* kInData = "C:\\data\\Capsmith\\xcapt32.kept.txt";
constexpr const char* kInTemp = "C:\\temp\\Capsmith\\xcapt32.kept.txt";

ClipboardText Plain(const std::string& bytes) {
  ClipboardText t;
  t.Bytes = bytes;
  return t;
}

std::string KeptFile(const std::vector<ClipboardText>& texts) {
  std::string file(kKeptSignature);
  for (const ClipboardText& t : texts) {
    file += KeptEntryHeader(t) + t.Bytes + "\r\n";
    if (!t.Utf8.empty()) file += t.Utf8 + "\r\n";
  }
  return file;
}

std::vector<std::string> BytesOf(const std::vector<ClipboardText>& texts) {
  std::vector<std::string> out;
  for (const ClipboardText& t : texts) out.push_back(t.Bytes);
  return out;
}

std::vector<std::string> KeptIn(const FakeFileSystem& files, const std::string& path) {
  const KeptFileContent content = DecodeKeptFile(files.Content(path));
  EXPECT_TRUE(content.Ours) << path;
  EXPECT_FALSE(content.Damaged) << path;
  return BytesOf(content.Texts);
}

bool Said(const AppFixture& f, const std::string& part) {
  for (const std::string& line : *f.Fake.StandardError)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class KeptTexts : public ::testing::Test {
 protected:
  // The defaults name a text file in a directory that does not exist; every recovery's
  // Save dialog is cancelled, so the path stays unusable.
  void SetUp() override {
    F.Fake.Files->Put("C:\\caps\\xcapt32.ini", std::string("C:\\caps\\screen\r\n") + kGone + "\r\n");
  }
  void Copy(const std::string& text) {
    F.Fake.Clip->SetText(text);
    F.Tick();
  }
  AppFixture F;
};

TEST_F(KeptTexts, AreOnDiskFromTheMomentTheyAreKeptAndTheNewestStaysOnTheClipboard) {
  F.Start();
  Copy("first");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), std::vector<std::string>{"first"});
  EXPECT_TRUE(Said(F, kInProgram));
  // The recovery was cancelled: ticks go on, and none empties the text no file has.
  for (int i = 0; i < 10; ++i) F.Tick();
  EXPECT_EQ(F.Fake.Clip->Text, "first");
  Copy("second");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), (std::vector<std::string>{"first", "second"}));
  for (int i = 0; i < 10; ++i) F.Tick();
  EXPECT_EQ(F.Fake.Clip->Text, "second");
  EXPECT_FALSE(F.Fake.Files->Exists(kGone));
}

TEST_F(KeptTexts, APictureLeftBesideTheTextIsSavedAndPrintedOnce) {
  F.Start();
  F.Fake.Windows->Choose("Option3");
  F.Fake.Clip->SetTextAndBitmap("kept beside a picture", testing_support::SmallDib());
  for (int i = 0; i < 10; ++i) F.Tick();
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen1.BMP"));
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen2.BMP"));
  EXPECT_EQ(F.Fake.Print->Pages.size(), 1u);
  EXPECT_EQ(F.Fake.Clip->Text, "kept beside a picture");
}

TEST_F(KeptTexts, TheTextLeftOnTheClipboardIsNotReadAgainOnEveryTick) {
  F.Start();
  Copy("a big text, read once");
  const int reads = F.Fake.Clip->ContentReads;
  for (int i = 0; i < 20; ++i) F.Tick();
  EXPECT_EQ(F.Fake.Clip->ContentReads, reads);
}

TEST_F(KeptTexts, OnceAFileTakesThemTheKeepingFileGoesAndTheClipboardIsEmptied) {
  F.Start();
  Copy("first");
  Copy("second");
  // The user makes the directory; the next capture brings the kept ones along.
  F.Fake.Files->AddDirectory("C:\\gone");
  Copy("third");
  EXPECT_EQ(F.Fake.Files->Content(kGone), "first\r\nsecond\r\nthird\r\n");
  EXPECT_FALSE(F.Fake.Files->Exists(kInProgram));
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_TRUE(F.App.Watcher().Kept.Empty());
}

TEST_F(KeptTexts, ANewTextFileChosenFromTheMenuTakesThemAndFreesTheClipboard) {
  F.Start();
  Copy("waiting");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\chosen.txt");
  F.App.MenuClick("ctdd");
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\chosen.txt"), "waiting\r\n");
  EXPECT_FALSE(F.Fake.Files->Exists(kInProgram));
  F.Tick();
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
}

struct PlaceCase {
  const char* Name;
  std::vector<std::string> FullDisks;   // directories whose disk is full
  std::vector<std::string> Unmakeable;  // private directories that cannot be made
  const char* KeptIn;                   // nullptr: nowhere
};

class KeptTextsPlaces : public KeptTexts, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(KeptTextsPlaces, GoToTheFirstPlaceThatTakesThem) {
  const PlaceCase& c = GetParam();
  for (const std::string& dir : c.FullDisks) F.Fake.Files->FullDisk.insert(dir);
  for (const std::string& dir : c.Unmakeable) F.Fake.Files->Unmakeable.insert(dir);
  F.Start();
  Copy("kept somewhere");
  for (const char* path : {kInProgram, kInData, kInTemp}) {
    if (c.KeptIn && std::string(path) == c.KeptIn)
      EXPECT_EQ(KeptIn(*F.Fake.Files, path), std::vector<std::string>{"kept somewhere"});
    else
      EXPECT_FALSE(F.Fake.Files->Exists(path) && !F.Fake.Files->Content(path).empty()) << path;
  }
  EXPECT_EQ(F.App.Watcher().Kept.File(), c.KeptIn ? c.KeptIn : "");
  EXPECT_EQ(F.Fake.Clip->Text, "kept somewhere");
  if (!c.KeptIn) {
    // Held only in memory: the user is told, not only at the end.
    EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3").rfind("Not kept on disk: ", 0), 0u);
    EXPECT_TRUE(Said(F, "held in memory and on the clipboard"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptTextsPlaces,
    ::testing::Values(
        PlaceCase{"ProgramFolder", {}, {}, kInProgram},
        PlaceCase{"DataFolderWhenTheProgramsDiskIsFull", {"C:\\caps"}, {}, kInData},
        PlaceCase{"TempWhenBothDisksAreFull", {"C:\\caps", "C:\\data\\Capsmith"}, {}, kInTemp},
        PlaceCase{"TempWhenTheDataFolderIsAnotherUsers", {"C:\\caps"}, {"C:\\data\\Capsmith"}, kInTemp},
        PlaceCase{"Nowhere", {"C:\\caps", "C:\\data\\Capsmith", "C:\\temp\\Capsmith"}, {}, nullptr}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.Name); });

TEST_F(KeptTexts, MoveWholeToTheNextPlaceWhenTheirFileStopsTakingThem) {
  F.Start();
  Copy("first");
  ASSERT_EQ(F.App.Watcher().Kept.File(), kInProgram);
  F.Fake.Files->FullDisk.insert("C:\\caps");
  Copy("second");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInData), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(F.Fake.Files->Exists(kInProgram));
}

TEST_F(KeptTexts, AKeepingFileRemovedMeanwhileIsWrittenWholeAgain) {
  F.Start();
  Copy("first");
  // Another run of the program took it (or the user deleted it).
  ASSERT_TRUE(F.Fake.Files->Delete(kInProgram).Ok());
  Copy("second");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), (std::vector<std::string>{"first", "second"}));
}

TEST_F(KeptTexts, AKeepingFileWhoseCloseFailsAfterItsDataLandedIsNotWrittenTwice) {
  F.Fake.Files->FailingClose.insert(kInProgram);
  F.Start();
  Copy("first");
  Copy("second");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(F.Fake.Files->Exists(kInData));
  EXPECT_FALSE(F.Fake.Files->Exists(kInTemp));
}

TEST_F(KeptTexts, AFileOfThatNameThatIsNotOursIsLeftAlone) {
  F.Fake.Files->Put(kInProgram, "my own notes");
  F.Start();
  EXPECT_TRUE(Said(F, "is not a file of kept texts"));
  Copy("kept elsewhere");
  EXPECT_EQ(F.Fake.Files->Content(kInProgram), "my own notes");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInData), std::vector<std::string>{"kept elsewhere"});
  F.Fake.Files->AddDirectory("C:\\gone");
  Copy("then written");
  EXPECT_EQ(F.Fake.Files->Content(kGone), "kept elsewhere\r\nthen written\r\n");
  EXPECT_EQ(F.Fake.Files->Content(kInProgram), "my own notes");
}

TEST_F(KeptTexts, EXitNamesTheKeepingFileAndTheNextStartWritesThemFirst) {
  F.Start();
  Copy("one\r\nwith its own line break\r\n");
  Copy(std::string("two\0with a NUL", 14));
  F.App.MenuClick("mnuexit");
  EXPECT_TRUE(F.Fake.Windows->QuitCalled);
  ASSERT_FALSE(F.Fake.Messages->Calls.empty());
  const MessageCall& told = F.Fake.Messages->Calls.back();
  EXPECT_EQ(told.Text, std::string("2 captured texts not written to ") + kGone + " are kept in " +
                           kInProgram + " and written to the text file when the program starts again.");
  EXPECT_EQ(told.Title, "Capsmith and NT");
  EXPECT_TRUE(Said(F, kInProgram));

  // The next run: the text file is usable again.
  AppFixture next;
  next.Fake.Files->Files = F.Fake.Files->Files;
  next.Fake.Files->AddDirectory("C:\\gone");
  next.Start();
  EXPECT_TRUE(Said(next, "2 captured texts that an earlier run could not write"));
  next.Fake.Clip->SetText("newer");
  next.Tick();
  EXPECT_EQ(next.Fake.Files->Content(kGone),
            "one\r\nwith its own line break\r\n\r\n" + std::string("two\0with a NUL", 14) + "\r\nnewer\r\n");
  EXPECT_FALSE(next.Fake.Files->Exists(kInProgram));
}

TEST_F(KeptTexts, AtTheNextStartTheyAreWrittenWithoutACopyAndInTheOrderOfThePlaces) {
  F.Fake.Files->AddDirectory("C:\\gone");
  F.Fake.Files->AddDirectory("C:\\temp\\Capsmith");
  F.Fake.Files->Put(kInProgram, KeptFile({Plain("older")}));
  F.Fake.Files->Put(kInTemp, KeptFile({Plain("later")}));
  F.Start();
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content(kGone), "older\r\nlater\r\n");
  EXPECT_FALSE(F.Fake.Files->Exists(kInProgram));
  EXPECT_FALSE(F.Fake.Files->Exists(kInTemp));
}

TEST_F(KeptTexts, AtTheNextStartAnUnusableTextFileKeepsThemAndSaysSo) {
  F.Fake.Files->Put(kInProgram, KeptFile({Plain("still kept")}));
  F.Start();
  F.Tick();
  ASSERT_FALSE(F.Fake.Messages->Calls.empty());
  EXPECT_EQ(F.Fake.Messages->Calls[0].Text,
            "Cannot find the path for .txt file or cannot open the text file!");
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), std::vector<std::string>{"still kept"});
  // Not asked again on every tick.
  const std::size_t messages = F.Fake.Messages->Calls.size();
  for (int i = 0; i < 5; ++i) F.Tick();
  EXPECT_EQ(F.Fake.Messages->Calls.size(), messages);
}

TEST_F(KeptTexts, ATextCutShortInItsKeepingFileIsWrittenAsFarAsItGoes) {
  // A program killed while it appended the second entry.
  std::string file = KeptFile({Plain("whole"), Plain("cut in the middle")});
  file.resize(file.size() - 10);
  F.Fake.Files->AddDirectory("C:\\gone");
  F.Fake.Files->Put(kInProgram, file);
  F.Start();
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content(kGone), "whole\r\ncut in th\r\n");
}

TEST_F(KeptTexts, SignalsAndTheSessionsEndNameTheKeepingFileWithoutAMessage) {
  F.Start();
  Copy("kept at the end");
  const std::size_t messages = F.Fake.Messages->Calls.size();
  F.App.SystemEnding("SIGTERM");
  EXPECT_EQ(F.Fake.Messages->Calls.size(), messages);
  EXPECT_TRUE(
      Said(F, std::string("SIGTERM: 1 captured text not written to ") + kGone + " is kept in " + kInProgram));
  EXPECT_TRUE(F.App.Ended());
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), std::vector<std::string>{"kept at the end"});
}

TEST_F(KeptTexts, EXitWhenNoFileCanKeepThemAsksAndNoKeepsTheProgramRunning) {
  for (const char* dir : {"C:\\caps", "C:\\data\\Capsmith", "C:\\temp\\Capsmith"})
    F.Fake.Files->FullDisk.insert(dir);
  F.Start();
  Copy("only in memory");
  F.Fake.Messages->Answers = {MsgAnswer::No};
  F.App.MenuClick("mnuexit");
  EXPECT_FALSE(F.Fake.Windows->QuitCalled);
  ASSERT_FALSE(F.Fake.Messages->Calls.empty());
  EXPECT_EQ(F.Fake.Messages->Calls.back().Buttons, MsgButtons::YesNo);
  EXPECT_NE(F.Fake.Messages->Calls.back().Text.find("lost when the program ends"), std::string::npos);
  // Room made meanwhile: E&xit now stores them and ends.
  F.Fake.Files->FullDisk.erase("C:\\temp\\Capsmith");
  F.App.MenuClick("mnuexit");
  EXPECT_TRUE(F.Fake.Windows->QuitCalled);
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInTemp), std::vector<std::string>{"only in memory"});
}

TEST_F(KeptTexts, CancelToTheOverwriteQuestionNamesThemToo) {
  F.Start();
  Copy("kept");
  F.Fake.Windows->Choose("Option2");
  F.Fake.Files->Put("C:\\caps\\screen1.BMP", "an older picture");
  F.Fake.Messages->Answers = {MsgAnswer::Cancel};
  F.Fake.Clip->SetBitmap(testing_support::SmallDib());
  F.Tick();
  EXPECT_TRUE(F.App.Ended());
  EXPECT_TRUE(Said(F, kInProgram));
  EXPECT_EQ(KeptIn(*F.Fake.Files, kInProgram), std::vector<std::string>{"kept"});
}

TEST(KeptFile, EntriesReadBackWholeWhateverTheyHold) {
  ClipboardText unicode;
  unicode.Bytes = "h\xe9llo ? ??";
  unicode.Utf8 = "h\xc3\xa9llo \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac";
  unicode.Lost = {0x2713, 0x65E5, 0x672C};
  const std::vector<ClipboardText> texts{Plain(""), Plain("text 5\r\nlooks like a header\r\n"),
                                         Plain(std::string("\0\r\n\n\r", 5)), unicode,
                                         Plain(std::string(300000, 'x'))};
  const KeptFileContent read = DecodeKeptFile(KeptFile(texts));
  EXPECT_TRUE(read.Ours);
  EXPECT_FALSE(read.Damaged);
  ASSERT_EQ(read.Texts.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(read.Texts[i], texts[i]) << i;
    EXPECT_EQ(read.Texts[i].Lost, texts[i].Lost) << i;
  }
}

TEST(KeptFile, CutAnywhereItLosesNothingThatWasWrittenAndInventsNothing) {
  ClipboardText unicode;
  unicode.Bytes = "caf?";
  unicode.Utf8 = "caf\xe2\x98\x95";
  unicode.Lost = {0x2615};
  const std::vector<ClipboardText> texts{Plain("alpha"), unicode, Plain("gamma\r\n")};
  const std::string whole = KeptFile(texts);
  for (std::size_t cut = kKeptSignature.size(); cut < whole.size(); ++cut) {
    const KeptFileContent read = DecodeKeptFile(std::string_view(whole).substr(0, cut));
    ASSERT_TRUE(read.Ours) << cut;
    ASSERT_LE(read.Texts.size(), texts.size()) << cut;
    for (std::size_t i = 0; i < read.Texts.size(); ++i) {
      // Every text but one cut short is whole; that one is a beginning of its bytes.
      const std::string& original = texts[i].Bytes;
      EXPECT_EQ(original.compare(0, read.Texts[i].Bytes.size(), read.Texts[i].Bytes), 0) << cut << " " << i;
      if (i + 1 < read.Texts.size()) {
        EXPECT_EQ(read.Texts[i], texts[i]) << cut << " " << i;
      }
    }
  }
}

TEST(KeptFile, OnlyAFileThatBeginsWithItsSignatureIsOurs) {
  EXPECT_FALSE(DecodeKeptFile("text 5\r\nhello\r\n").Ours);
  EXPECT_FALSE(DecodeKeptFile("").Ours);
  // Ours, but not entries after the signature: taken as one text, as it stands.
  const KeptFileContent odd = DecodeKeptFile(std::string(kKeptSignature) + "edited by hand\n");
  EXPECT_TRUE(odd.Ours && odd.Damaged);
  ASSERT_EQ(odd.Texts.size(), 1u);
  EXPECT_EQ(odd.Texts[0].Bytes, "edited by hand\n");
  // Sizes that do not fit what follows are cut to it, never read past the end.
  const KeptFileContent huge = DecodeKeptFile(std::string(kKeptSignature) + "text 999999999999\r\nabc");
  ASSERT_EQ(huge.Texts.size(), 1u);
  EXPECT_EQ(huge.Texts[0].Bytes, "abc");
}

}  // namespace
}  // namespace capsmith

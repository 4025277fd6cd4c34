// The default file commands and their failure handler.
#include <gtest/gtest.h>

#include "commands/names.h"
#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

constexpr const char* kIni = "C:\\caps\\xcapt32.ini";

class DefaultCommands : public ::testing::Test {
 protected:
  void SetUp() override { F.Start(); }
  // The texts of the error messages shown (those under the program's own title).
  std::vector<std::string> ErrorsShown() const {
    std::vector<std::string> errors;
    for (const MessageCall& m : F.Fake.Messages->Calls)
      if (m.Title == "Capsmith & NT") errors.push_back(m.Text);
    return errors;
  }
  AppFixture F;
};

TEST_F(DefaultCommands, TextDefaultTellsTheCurrentValueAndStoresTheChoice) {
  F.Fake.Files->Put(kIni, "C:\\caps\\screen\r\nC:\\caps\\by hand.txt\r\n");  // edited while running
  F.Fake.Dialogs->AnswerWith("C:\\caps\\notes");
  F.App.MenuClick("ctdd");
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_EQ(F.Fake.Messages->Calls[0].Text,
            "The current default text file that the selected text will be saved (append) in is: "
            "C:\\caps\\by hand.txt.  Please select OK then on the Save As File Dialog, select or type in the "
            "new default text file name with full path.");
  EXPECT_EQ(F.Fake.Messages->Calls[0].Title, "Capsmith and NT");
  ASSERT_EQ(F.Fake.Dialogs->Calls.size(), 1u);
  const DialogCall& call = F.Fake.Dialogs->Calls[0];
  EXPECT_TRUE(call.Save);
  EXPECT_EQ(call.Request.DialogTitle, "Save As");
  EXPECT_EQ(call.Request.FileName, "C:\\caps\\by hand.txt");
  EXPECT_EQ(call.Request.Filter, "Text (*.txt)|*.txt");
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\notes");  // no extension added
  EXPECT_EQ(F.Fake.Files->Content(kIni), "C:\\caps\\screen\r\nC:\\caps\\notes\r\n");
}

TEST_F(DefaultCommands, CancelEndsSilentlyWithTheFileUnchanged) {
  F.Fake.Files->Put(kIni, "C:\\caps\\b\r\nC:\\caps\\t.txt\r\nthird line\r\n");
  F.App.MenuClick("ctdd");
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);  // only the information message
  EXPECT_EQ(F.Fake.Files->Content(kIni), "C:\\caps\\b\r\nC:\\caps\\t.txt\r\nthird line\r\n");
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\t.txt");  // fresh from the file
}

TEST_F(DefaultCommands, RewritesEvenWhenNothingChangedAndDropsAThirdLine) {
  F.Fake.Files->Put(kIni, "C:\\caps\\b\r\nC:\\caps\\t.txt\r\nthird line\r\n");
  F.Fake.Dialogs->AnswerWith("");
  F.App.MenuClick("ctdd");
  EXPECT_EQ(F.Fake.Files->Content(kIni), "C:\\caps\\b\r\nC:\\caps\\t.txt\r\n");
}

TEST_F(DefaultCommands, MissingDefaultsFileShowsEachReadFailureThenWritesItAnew) {
  F.Fake.Files->Files.erase(kIni);
  F.Fake.Dialogs->AnswerWith("C:\\caps\\n.txt");
  F.App.MenuClick("ctdd");
  EXPECT_EQ(ErrorsShown(), (std::vector<std::string>{"The system cannot find the file specified.",
                                                     "The handle is invalid.", "The handle is invalid."}));
  EXPECT_EQ(F.Fake.Files->Content(kIni), "C:\\caps\\screen\r\nC:\\caps\\n.txt\r\n");
}

TEST_F(DefaultCommands, FailedWriteShowsUpToThreeMessagesAndKeepsTheNewValue) {
  F.Fake.Files->ReadOnly.insert("C:\\caps");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\n.txt");
  F.App.MenuClick("ctdd");
  EXPECT_EQ(ErrorsShown().size(), 3u);
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\n.txt");
}

// The new defaults are in place and only the close (or the folder's sync) after it failed:
// that step is shown, once, and the values are stored.
TEST_F(DefaultCommands, AFailureAfterTheFileIsInPlaceIsShownOnceAndTheValuesStay) {
  F.Fake.Files->FailingClose.insert(kIni);
  F.Fake.Dialogs->AnswerWith("C:\\caps\\n.txt");
  F.App.MenuClick("ctdd");
  EXPECT_EQ(ErrorsShown(),
            std::vector<std::string>{"closing the file failed: The request could not be performed "
                                     "because of an I/O device error."});
  EXPECT_EQ(F.Fake.Files->Content(kIni), "C:\\caps\\screen\r\nC:\\caps\\n.txt\r\n");
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\n.txt");
}

TEST_F(DefaultCommands, DialogFailureOtherThanCancelIsShownAndTheCommandGoesOn) {
  F.Fake.Dialogs->AnswerFailure(Status::Failure(20477, "The file name is not valid."));
  F.App.MenuClick("ctdd");
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 2u);
  EXPECT_EQ(F.Fake.Messages->Calls[1].Text, "The file name is not valid.");
  EXPECT_EQ(F.Fake.Messages->Calls[1].Title, "Capsmith & NT");
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\screen.TXT");
}

struct BaseCase {
  const char* Name;
  std::string Chosen;
  std::string Base;
  std::string Counter;  // after the command, starting from "7"
};
void PrintTo(const BaseCase& c, std::ostream* os) { *os << '"' << c.Chosen << '"'; }

class BitmapDefaultTest : public DefaultCommands, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(BitmapDefaultTest, TakesTheBaseFromTheChosenName) {
  F.App.State().BitmapCounter = "7";
  F.Fake.Dialogs->AnswerWith(GetParam().Chosen);
  F.App.MenuClick("mcbdd");
  EXPECT_EQ(F.App.State().BitmapBase, GetParam().Base);
  EXPECT_EQ(F.App.State().BitmapCounter, GetParam().Counter);
  EXPECT_EQ(F.Fake.Files->Content(kIni), GetParam().Base + "\r\nC:\\caps\\screen.TXT\r\n");
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);  // the information alone, no failure
}

INSTANTIATE_TEST_SUITE_P(
    Names, BitmapDefaultTest,
    ::testing::Values(
        BaseCase{"WithExtension", "C:\\caps\\shot.bmp", "C:\\caps\\shot", "0"},
        BaseCase{"UpperCaseExtension", "C:\\caps\\shot.BMP", "C:\\caps\\shot", "0"},
        // Any three characters after the final dot are the extension, not only "bmp".
        BaseCase{"OtherExtension", "C:\\caps\\shot.dib", "C:\\caps\\shot", "0"},
        BaseCase{"UnknownExtension", "C:\\caps\\shot.xyz", "C:\\caps\\shot", "0"},
        BaseCase{"MixedExtension", "C:\\caps\\shot.B~1", "C:\\caps\\shot", "0"},
        BaseCase{"SameBaseOtherExtensionKeepsNumbering", "C:\\caps\\screen.dib", "C:\\caps\\screen", "7"},
        BaseCase{"NoExtensionTakenWhole", "C:\\caps\\shot", "C:\\caps\\shot", "0"},
        // Extensions of another length are not the dot and three characters: whole.
        BaseCase{"LongerExtensionTakenWhole", "C:\\caps\\shot.jpeg", "C:\\caps\\shot.jpeg", "0"},
        BaseCase{"ShorterExtensionTakenWhole", "C:\\caps\\shot.tx", "C:\\caps\\shot.tx", "0"},
        BaseCase{"TrailingDotTakenWhole", "C:\\caps\\shot.", "C:\\caps\\shot.", "0"},
        // A dot four from the end that belongs to a folder's name.
        BaseCase{"DotInAFolderName", "C:\\caps.d\\a", "C:\\caps.d\\a", "0"},
        BaseCase{"DotInALinuxFolderName", "/srv/caps.d/a", "/srv/caps.d/a", "0"},
        BaseCase{"DottedFolderAndExtension", "C:\\caps.v2\\shot.bmp", "C:\\caps.v2\\shot", "0"},
        BaseCase{"OnlyTheExtensionInAFolder", "C:\\caps\\.bmp", "C:\\caps\\", "0"},
        BaseCase{"OnlyTheExtensionTakenWhole", ".bmp", ".bmp", "0"},
        BaseCase{"OneCharacterAndExtension", "a.bmp", "a", "0"},
        BaseCase{"SameBaseAgainKeepsNumbering", "C:\\caps\\screen.bmp", "C:\\caps\\screen", "7"},
        BaseCase{"ExactlyTheBaseKeepsNumbering", "C:\\caps\\screen", "C:\\caps\\screen", "7"},
        BaseCase{"EmptyKeepsAll", "", "C:\\caps\\screen", "7"},
        // Too short to hold an extension: whole, without a failure message.
        BaseCase{"ShortName", "ab", "ab", "0"},
        BaseCase{"LinuxPath", "/home/u/pics/shot.bmp", "/home/u/pics/shot", "0"},
        BaseCase{"LinuxPathOtherExtension", "/home/u/pics/shot.dib", "/home/u/pics/shot", "0"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(DefaultCommands, BitmapDefaultShowsItsMessageAndDialog) {
  F.App.MenuClick("mcbdd");
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_EQ(F.Fake.Messages->Calls[0].Text,
            "The current default bitmap file that the image will be saved in is: C:\\caps\\screen.BMP.  "
            "Please select OK then on Save As File Dialog, select or type in the new default bitmap file "
            "name with a full path.  Then select the Save button.  The Capsmith will automatically append "
            "number from 1 to 99 to this default file name.");
  ASSERT_EQ(F.Fake.Dialogs->Calls.size(), 1u);
  EXPECT_EQ(F.Fake.Dialogs->Calls[0].Request.DialogTitle, "Save As");
  EXPECT_EQ(F.Fake.Dialogs->Calls[0].Request.FileName, "C:\\caps\\screen");
  EXPECT_EQ(F.Fake.Dialogs->Calls[0].Request.Filter, "Pictures(*.bmp)|*.bmp");
}

TEST_F(DefaultCommands, NewBaseStartsTheNextCaptureAtOne) {
  F.Fake.Windows->Choose("Option2");
  F.Fake.Clip->SetBitmap(testing_support::SmallDib());
  F.Tick();
  F.Fake.Dialogs->AnswerWith("C:\\caps\\shot.bmp");
  F.App.MenuClick("mcbdd");
  F.Fake.Clip->SetBitmap(testing_support::SmallDib(1));
  F.Tick();
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\shot1.BMP"));
}

TEST(Names, SeriesBaseCutsAtMostTwoDigits) {
  EXPECT_EQ(SeriesBase("C:\\caps\\screen12.BMP"), "C:\\caps\\screen");
  EXPECT_EQ(SeriesBase("C:\\caps\\screen10.BMP"), "C:\\caps\\screen");
  EXPECT_EQ(SeriesBase("C:\\caps\\screen7.bmp"), "C:\\caps\\screen");
  EXPECT_EQ(SeriesBase("C:\\caps\\shot25.BMP"), "C:\\caps\\shot");  // base shot2, number 5
  EXPECT_EQ(SeriesBase("C:\\caps\\s100.BMP"), "C:\\caps\\s10");     // 0, then 0 is not 1 to 9
  EXPECT_EQ(SeriesBase("C:\\caps\\plain.BMP"), "C:\\caps\\plain");
  EXPECT_EQ(SeriesBase("C:\\caps\\screen12"), "C:\\caps\\screen");  // no extension: taken whole
}

struct LineBreakCase {
  const char* Command;
  const char* Chosen;
};

class DefaultNameWithALineBreak : public ::testing::TestWithParam<LineBreakCase> {
 protected:
  void SetUp() override { F.Start(); }
  AppFixture F;
};

TEST_P(DefaultNameWithALineBreak, IsRefusedAndTheDefaultsFileKeepsItsTwoLines) {
  F.Fake.Dialogs->AnswerWith(GetParam().Chosen);
  F.App.MenuClick(GetParam().Command);
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 2u);
  EXPECT_EQ(F.Fake.Messages->Calls[1].Text,
            "The file name chosen holds a line break, which a file name cannot hold. The default is left as "
            "it was.");
  EXPECT_EQ(F.Fake.Messages->Calls[1].Title, "Capsmith and NT");
  EXPECT_EQ(F.App.State().BitmapBase, "C:\\caps\\screen");
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\screen.TXT");
  EXPECT_EQ(F.Fake.Files->Content(kIni), "C:\\caps\\screen\r\nC:\\caps\\screen.TXT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultNameWithALineBreak,
                         ::testing::Values(LineBreakCase{"ctdd", "C:\\caps\\a\nb.txt"},
                                           LineBreakCase{"ctdd", "C:\\caps\\a.txt\r"},
                                           LineBreakCase{"mcbdd", "C:\\caps\\shot\r\nx.bmp"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace capsmith

// The delete commands.
#include <gtest/gtest.h>

#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

// gtest builds a new fixture for each test, so the scripted answers, the recorded calls and the
// fake files start afresh. The tests script the fakes first, because one MenuClick runs the
// dialog, the question and the deletion before it returns.
class DeleteCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Start();
    // Set after Start, so it replaces whatever start-up left there.
    // NeitherDefaultsNorNumberingChange counts on the 12: the next bitmap saved has to be number
    // 13.
    F.App.State().BitmapCounter = "12";
  }
  // Reads back() of the recorded calls, which is undefined on an empty list. Call it after a
  // command that has shown a message, or behind an ASSERT on the count.
  const MessageCall& LastMessage() const { return F.Fake.Messages->Calls.back(); }
  AppFixture F;
};

TEST_F(DeleteCommands, SingleTextAsksThenDeletes) {
  F.Fake.Files->Put("C:\\caps\\old.txt", "x");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\old.txt");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.App.MenuClick("mnucodis");
  const DialogCall& call = F.Fake.Dialogs->Calls.at(0);
  EXPECT_FALSE(call.Save);
  EXPECT_EQ(call.Request.DialogTitle, "Delete Single .txt File");
  EXPECT_EQ(call.Request.FileName, "C:\\caps\\screen.TXT");
  EXPECT_EQ(call.Request.Filter, "Text (*.txt)|*.txt");
  EXPECT_EQ(LastMessage().Text, "Are you sure you want to delete C:\\caps\\old.txt file?");
  EXPECT_EQ(LastMessage().Buttons, MsgButtons::YesNo);
  EXPECT_EQ(LastMessage().Icon, MsgIcon::Question);
  EXPECT_EQ(LastMessage().Title, "Capsmith and NT");
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\old.txt"));
}

TEST_F(DeleteCommands, SingleBitmapSettings) {
  F.Fake.Files->Put("C:\\caps\\screen3.BMP", "pic");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\screen3.BMP");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.App.MenuClick("mnucodisbmp");
  const DialogCall& call = F.Fake.Dialogs->Calls.at(0);
  EXPECT_EQ(call.Request.DialogTitle, "Delete Single Bitmap File");
  EXPECT_EQ(call.Request.FileName, "C:\\caps\\screen");
  EXPECT_EQ(call.Request.Filter, "Bitmap (*.bmp)|*.bmp");
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen3.BMP"));
}

TEST_F(DeleteCommands, NoOrCancelDeletesNothingAndSaysNothing) {
  F.Fake.Files->Put("C:\\caps\\old.txt", "x");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\old.txt");
  // One dialog answer and one No are scripted for three clicks. The first click gets as far as the
  // question; the other two find no dialog answer left, count as cancelled and stop before asking,
  // which is why a single message is expected at the end.
  F.Fake.Messages->Answers = {MsgAnswer::No};
  F.App.MenuClick("mnucodis");
  F.App.MenuClick("mnucodis");  // the dialog is cancelled this time
  F.App.MenuClick("mnucbmp");
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\old.txt"));
  // Deleted records attempts, also for files that do not exist (the group test counts 100 of them
  // for five files), so an empty list shows that no deletion was even tried.
  EXPECT_TRUE(F.Fake.Files->Deleted.empty());
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);
}

TEST_F(DeleteCommands, DeletionFailuresAreIgnoredSilently) {
  F.Fake.Files->Put("C:\\caps\\locked.txt", "x");
  // A path in ReadOnly makes the fake refuse the deletion. The single message is then the question
  // itself, so the failed deletion adds no error.
  F.Fake.Files->ReadOnly.insert("C:\\caps\\locked.txt");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\locked.txt");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.App.MenuClick("mnucodis");
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\locked.txt"));
}

TEST_F(DeleteCommands, OpenDialogFailureIsShownByTheCommandHandler) {
  F.Fake.Dialogs->AnswerFailure(Status::Failure(12291, "The dialog could not be opened."));
  F.App.MenuClick("mnucodisbmp");
  // One message in all means that no delete question followed the failed dialog. It has to be an
  // ASSERT, since LastMessage needs a recorded call.
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_EQ(LastMessage().Text, "The dialog could not be opened.");
  EXPECT_EQ(LastMessage().Title, "Capsmith & NT");
}

TEST_F(DeleteCommands, GroupDeletesOneToAHundredFromTheSeriesBase) {
  // The numbers sit at the edges of the loop: 1 and 100 are the first and last deleted, 101 is the
  // first one kept. Picking screen12 gives the base C:\caps\screen, and the loop starts from 1,
  // not from 12. screenshot.BMP shares the base but has no number, so deleting by prefix would
  // show.
  for (int n : {1, 2, 12, 99, 100, 101})
    F.Fake.Files->Put("C:\\caps\\screen" + std::to_string(n) + ".BMP", "p");
  F.Fake.Files->Put("C:\\caps\\screenshot.BMP", "other");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\screen12.BMP");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.App.MenuClick("mnucbmp");
  const DialogCall& call = F.Fake.Dialogs->Calls.at(0);
  EXPECT_FALSE(call.Save);
  EXPECT_EQ(call.Request.DialogTitle, "Delete All Bitmap Files in The Group");
  EXPECT_EQ(call.Request.FileName, "C:\\caps\\screen");
  EXPECT_EQ(call.Request.Filter, "Pictures(*.bmp)|*.bmp");
  EXPECT_EQ(LastMessage().Text,
            "Are you sure you want to delete all the bitmap files from C:\\caps\\screen1.BMP to "
            "C:\\caps\\screen99.BMP ? ? ?");
  EXPECT_EQ(LastMessage().Buttons, MsgButtons::YesNo);
  EXPECT_EQ(LastMessage().Icon, MsgIcon::Question);
  for (int n : {1, 2, 12, 99, 100})
    EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen" + std::to_string(n) + ".BMP")) << n;
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen101.BMP"));
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screenshot.BMP"));
  EXPECT_EQ(F.Fake.Files->Deleted.size(), 100u);  // missing numbers skipped silently
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);
}

TEST_F(DeleteCommands, GroupFromABaseEndingInADigitShowsTheCutBase) {
  F.Fake.Files->Put("C:\\caps\\shot25.BMP", "p");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\shot25.BMP");
  F.App.MenuClick("mnucbmp");  // answered No
  EXPECT_EQ(LastMessage().Text,
            "Are you sure you want to delete all the bitmap files from C:\\caps\\shot1.BMP to "
            "C:\\caps\\shot99.BMP ? ? ?");
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\shot25.BMP"));
}

struct GroupCase {
  const char* Name;
  std::string Picked;
  std::string Base;  // the series the question names and the loop deletes
};
void PrintTo(const GroupCase& c, std::ostream* os) { *os << '"' << c.Picked << '"'; }

class GroupBaseTest : public DeleteCommands, public ::testing::WithParamInterface<GroupCase> {};

// The series is cut from the picked name as a chosen bitmap name is: less a final dot and
// three characters of any kind, then less its number.
TEST_P(GroupBaseTest, TakesTheSeriesFromThePickedName) {
  const std::string& base = GetParam().Base;
  // Just the two ends of the loop are created. The picked file itself does not exist, so the
  // series must come from the name alone.
  F.Fake.Files->Put(base + "1.BMP", "p");
  F.Fake.Files->Put(base + "100.BMP", "p");
  F.Fake.Dialogs->AnswerWith(GetParam().Picked);
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.App.MenuClick("mnucbmp");
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_EQ(LastMessage().Text, "Are you sure you want to delete all the bitmap files from " + base +
                                    "1.BMP to " + base + "99.BMP ? ? ?");
  EXPECT_FALSE(F.Fake.Files->Exists(base + "1.BMP"));
  EXPECT_FALSE(F.Fake.Files->Exists(base + "100.BMP"));
  EXPECT_EQ(F.Fake.Files->Deleted.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, GroupBaseTest,
    ::testing::Values(GroupCase{"UpperCaseExtension", "C:\\caps\\screen12.BMP", "C:\\caps\\screen"},
                      GroupCase{"LowerCaseExtension", "C:\\caps\\screen7.bmp", "C:\\caps\\screen"},
                      GroupCase{"OtherExtension", "C:\\caps\\screen12.dib", "C:\\caps\\screen"},
                      GroupCase{"UnknownExtension", "C:\\caps\\screen5.xyz", "C:\\caps\\screen"},
                      GroupCase{"NoExtension", "C:\\caps\\screen12", "C:\\caps\\screen"},
                      GroupCase{"LongerExtensionIsNoExtension", "C:\\caps\\s.jpeg", "C:\\caps\\s.jpeg"},
                      GroupCase{"DotInAFolderName", "C:\\caps.1\\5", "C:\\caps.1\\"},
                      GroupCase{"DotInALinuxFolderName", "/srv/caps.1/5", "/srv/caps.1/"},
                      GroupCase{"LinuxPath", "/home/u/caps.v2/shot25.dib", "/home/u/caps.v2/shot"},
                      GroupCase{"OnlyTheNumberAndExtension", "C:\\caps\\12.BMP", "C:\\caps\\"},
                      GroupCase{"OnlyTheExtension", ".bmp", ".bmp"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(DeleteCommands, NeitherDefaultsNorNumberingChange) {
  const std::string ini = F.Fake.Files->Content("C:\\caps\\xcapt32.ini");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\screen5.BMP");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.App.MenuClick("mnucbmp");
  EXPECT_EQ(F.App.State().BitmapCounter, "12");
  EXPECT_EQ(F.App.State().BitmapBase, "C:\\caps\\screen");
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\xcapt32.ini"), ini);
  // Saving one bitmap afterwards shows that the numbering goes on from the counter: 12 gives
  // screen13.BMP, not a number taken from the picked screen5.
  F.Fake.Windows->Choose("Option2");
  F.Fake.Clip->SetBitmap(testing_support::SmallDib());
  F.Tick();
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen13.BMP"));
}

}  // namespace
}  // namespace capsmith

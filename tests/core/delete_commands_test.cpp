// The delete commands.
#include <gtest/gtest.h>

#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

class DeleteCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Start();
    F.App.State().BitmapCounter = "12";
  }
  const MessageCall& LastMessage() const { return F.Fake.Messages->Calls.back(); }
  AppFixture F;
};

TEST_F(DeleteCommands, SingleTextAsksThenDeletes) {
  F.Fake.Files->Put("C:\\caps\\old.txt", "x");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\old.txt");
  F.Fake.Messages->Answers = {kAnswerYes};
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
  F.Fake.Messages->Answers = {kAnswerYes};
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
  F.Fake.Messages->Answers = {kAnswerNo};
  F.App.MenuClick("mnucodis");
  F.App.MenuClick("mnucodis");  // the dialog is cancelled this time
  F.App.MenuClick("mnucbmp");
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\old.txt"));
  EXPECT_TRUE(F.Fake.Files->Deleted.empty());
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);
}

TEST_F(DeleteCommands, DeletionFailuresAreIgnoredSilently) {
  F.Fake.Files->Put("C:\\caps\\locked.txt", "x");
  F.Fake.Files->ReadOnly.insert("C:\\caps\\locked.txt");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\locked.txt");
  F.Fake.Messages->Answers = {kAnswerYes};
  F.App.MenuClick("mnucodis");
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\locked.txt"));
}

TEST_F(DeleteCommands, OpenDialogFailureIsShownByTheCommandHandler) {
  F.Fake.Dialogs->AnswerFailure(Status::Failure(12291, "The dialog could not be opened."));
  F.App.MenuClick("mnucodisbmp");
  ASSERT_EQ(F.Fake.Messages->Calls.size(), 1u);
  EXPECT_EQ(LastMessage().Text, "The dialog could not be opened.");
  EXPECT_EQ(LastMessage().Title, "Capsmith & NT");
}

TEST_F(DeleteCommands, GroupDeletesOneToAHundredFromTheSeriesBase) {
  for (int n : {1, 2, 12, 99, 100, 101})
    F.Fake.Files->Put("C:\\caps\\screen" + std::to_string(n) + ".BMP", "p");
  F.Fake.Files->Put("C:\\caps\\screenshot.BMP", "other");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\screen12.BMP");
  F.Fake.Messages->Answers = {kAnswerYes};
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

TEST_F(DeleteCommands, NeitherDefaultsNorNumberingChange) {
  const std::string ini = F.Fake.Files->Content("C:\\caps\\xcapt32.ini");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\screen5.BMP");
  F.Fake.Messages->Answers = {kAnswerYes};
  F.App.MenuClick("mnucbmp");
  EXPECT_EQ(F.App.State().BitmapCounter, "12");
  EXPECT_EQ(F.App.State().BitmapBase, "C:\\caps\\screen");
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\xcapt32.ini"), ini);
  F.Fake.Windows->Choose("Option2");
  F.Fake.Clip->SetBitmap(testing_support::SmallDib());
  F.Tick();
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen13.BMP"));
}

}  // namespace
}  // namespace capsmith

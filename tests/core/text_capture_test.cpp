// The watcher's tick and the text stage: each copy taken exactly once, nothing lost.
#include <gtest/gtest.h>

#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

constexpr const char* kTxt = "C:\\caps\\screen.TXT";

class TextCapture : public ::testing::Test {
 protected:
  void SetUp() override { F.Start(); }
  void Copy(const std::string& text) {
    F.Fake.Clip->SetText(text);
    F.Tick();
  }
  std::string File() const { return F.Fake.Files->Content(kTxt); }
  AppFixture F;
};

TEST_F(TextCapture, AppendsWithCrLfShowsTheTargetAndEmptiesTheClipboard) {
  Copy("hello");
  EXPECT_EQ(File(), "hello\r\n");
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"), "Append C:\\caps\\screen.TXT");
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
}

TEST_F(TextCapture, SameTextTwiceIsTakenOnceButABAIsTakenThrice) {
  Copy("A");
  Copy("A");
  EXPECT_EQ(File(), "A\r\n");
  Copy("B");
  Copy("A");
  EXPECT_EQ(File(), "A\r\nB\r\nA\r\n");
}

TEST_F(TextCapture, KeepsTheTextsOwnLineBreaksAndEmptyTexts) {
  Copy("line one\r\nline two\r\n");
  Copy("");
  Copy("");
  EXPECT_EQ(File(), "line one\r\nline two\r\n\r\n\r\n");
}

TEST_F(TextCapture, TheInitialHiddenBoxContentIsNotCaptured) {
  Copy("Text1");
  EXPECT_FALSE(F.Fake.Files->Exists(kTxt));
}

TEST_F(TextCapture, TextIsAppendedWhateverOptionAndNeverPrinted) {
  F.Fake.Windows->Choose("Option1");
  Copy("printed? no");
  EXPECT_EQ(File(), "printed? no\r\n");
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
}

TEST_F(TextCapture, OtherContentIsEmptiedAwayAndNothingWritten) {
  F.Fake.Clip->SetOther();
  F.Tick();
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_FALSE(F.Fake.Files->Exists(kTxt));
}

TEST_F(TextCapture, ClipboardHeldByAnotherProgramCountsAsEmpty) {
  F.Fake.Clip->SetText("held");
  F.Fake.Clip->HeldByOther = true;
  F.Tick();
  EXPECT_FALSE(F.Fake.Files->Exists(kTxt));
  F.Fake.Clip->HeldByOther = false;
  F.Tick();
  EXPECT_EQ(File(), "held\r\n");
}

TEST_F(TextCapture, TextThatCouldNotBeReadIsLeftForTheNextTick) {
  F.Fake.Clip->SetText("busy now");
  F.Fake.Clip->FailGetText = true;  // announced, but not handed over this time
  F.Tick();
  EXPECT_EQ(F.Fake.Clip->Text, "busy now");
  F.Fake.Clip->FailGetText = false;
  F.Tick();
  EXPECT_EQ(File(), "busy now\r\n");
}

TEST_F(TextCapture, IdleTickReadsNoContentAndDoesNotEmptyAnEmptyClipboard) {
  Copy("x");
  const int reads = F.Fake.Clip->ContentReads;
  const int empties = F.Fake.Clip->EmptyCalls;
  for (int i = 0; i < 50; ++i) F.Tick();
  EXPECT_EQ(F.Fake.Clip->ContentReads, reads);
  EXPECT_EQ(F.Fake.Clip->EmptyCalls, empties);
}

TEST_F(TextCapture, SecretCopiesAreNeitherWrittenNorEmptied) {
  F.Fake.Clip->SetText("hunter2");
  F.Fake.Clip->MarkSecret();
  F.Tick();
  F.Tick();
  EXPECT_FALSE(F.Fake.Files->Exists(kTxt));
  EXPECT_EQ(F.Fake.Clip->Text, "hunter2");
  EXPECT_NE(F.App.Watcher().LastCapturedText, "hunter2");
}

TEST_F(TextCapture, NoLengthLimit) {
  const std::string big(3 * 1024 * 1024, 'z');
  Copy(big);
  EXPECT_EQ(File(), big + "\r\n");
}

TEST_F(TextCapture, TicksNeverOverlapInsideANestedMessageLoop) {
  // The recovery's message box runs a nested loop: timer events delivered there must
  // not start a second tick that would write or empty behind the user's back.
  F.App.State().TextFilePath = "C:\\missing\\t.txt";
  int nested = 0;
  F.Fake.Messages->WhileOpen = [&] {
    ++nested;
    F.Tick();
  };
  F.Fake.Clip->SetText("pending");
  F.Tick();
  EXPECT_GE(nested, 1);
  EXPECT_EQ(F.Fake.Clip->Text, "pending");  // the outer tick's recovery keeps it there
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\missing\\t.txt"));
}

TEST_F(TextCapture, ACopyArrivingDuringTheTickIsNotEmptiedUnseen) {
  F.App.State().TextFilePath = kTxt;
  F.Fake.Windows->Choose("Option2");
  F.Fake.Files->Put("C:\\caps\\screen1.BMP", "existing picture");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  F.Fake.Messages->WhileOpen = [&] { F.Fake.Clip->SetText("copied while asked"); };
  F.Fake.Clip->SetBitmap(testing_support::SmallDib());
  F.Tick();
  EXPECT_EQ(F.Fake.Clip->Text, "copied while asked");
  F.Fake.Messages->WhileOpen = nullptr;
  F.Tick();
  EXPECT_EQ(File(), "copied while asked\r\n");
}

TEST_F(TextCapture, UnreadableTextIsLeftAndToldOnceInTheStatusBox) {
  F.Fake.Clip->SetText("slow owner");
  F.Fake.Clip->FailGetText = true;
  F.Tick();
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"),
            "Not captured: the clipboard's owner did not answer");
  EXPECT_EQ(F.Fake.Clip->Text, "slow owner");
  // What the user typed over it stays: the same copy is not told of again.
  F.Fake.Windows->SetText(FormId::startfrm, "Text3", "typed by the user");
  F.Tick();
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"), "typed by the user");
  EXPECT_FALSE(F.Fake.Files->Exists(kTxt));
}

TEST_F(TextCapture, RunningOutOfMemoryWhileReadingLeavesTheCopyAndGoesOn) {
  F.Fake.Windows->Choose("Option2");
  F.Fake.Clip->SetTextAndBitmap("huge", testing_support::SmallDib());
  F.Fake.Clip->ThrowOnRead = true;
  F.Tick();
  EXPECT_FALSE(F.App.Ended());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"),
            "Not captured: there is not enough memory for it");
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"),
            "Not captured: there is not enough memory for it");
  EXPECT_TRUE(F.Fake.Clip->Text && F.Fake.Clip->Bitmap);
  F.Fake.Clip->ThrowOnRead = false;
  F.Tick();
  EXPECT_EQ(File(), "huge\r\n");
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen1.BMP"));
}

TEST_F(TextCapture, ACopyArrivingWhileTheTickLooksIsNeitherReadNorEmptied) {
  // A password manager takes the clipboard (marking its copy secret) just after the tick
  // asked what was there: nothing of it may be read, written or emptied.
  F.Fake.Clip->SetText("ordinary");
  bool once = true;
  F.Fake.Clip->WhileLooking = [&] {
    if (!once) return;
    once = false;
    F.Fake.Clip->SetText("hunter2");
    F.Fake.Clip->MarkSecret();
  };
  const int reads = F.Fake.Clip->ContentReads;
  F.Tick();
  F.Tick();
  EXPECT_EQ(F.Fake.Clip->ContentReads, reads);
  EXPECT_EQ(F.Fake.Clip->Text, "hunter2");
  EXPECT_FALSE(F.Fake.Files->Exists(kTxt));
}

// A close (or a folder sync) that fails once the text is on disk: the text is there, so
// it is neither written again nor taken for a failure; the status box says what failed.
TEST_F(TextCapture, AFailureAfterTheTextIsOnDiskIsToldWithoutASecondCopy) {
  F.Fake.Files->FailingClose.insert(kTxt);
  Copy("once");
  EXPECT_EQ(File(), "once\r\n");
  EXPECT_TRUE(F.Fake.Messages->Calls.empty());
  EXPECT_TRUE(F.Fake.Dialogs->Calls.empty());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"),
            "Append C:\\caps\\screen.TXT (written; closing the file failed: The request could not be "
            "performed because of an I/O device error.)");
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  F.Tick();
  F.Fake.Files->FailingClose.clear();
  Copy("next");
  EXPECT_EQ(File(), "once\r\nnext\r\n");
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"), "Append C:\\caps\\screen.TXT");
}

class TextRecovery : public TextCapture {
 protected:
  // The defaults file names a directory that does not exist.
  void SetUp() override {
    F.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\caps\\screen\r\nC:\\gone\\t.txt\r\n");
    F.Start();
  }
};

TEST_F(TextRecovery, ShowsTheMessageThenTheChangeCommandAndKeepsTheClipboard) {
  F.Fake.Windows->SetState(FormId::startfrm, WindowState::Minimized);
  F.Fake.Dialogs->AnswerWith("C:\\caps\\new.txt");
  Copy("lost?");
  ASSERT_GE(F.Fake.Messages->Calls.size(), 2u);
  const MessageCall& first = F.Fake.Messages->Calls[0];
  EXPECT_EQ(first.Text, "Cannot find the path for .txt file or cannot open the text file!");
  EXPECT_EQ(first.Title, "Capsmith & NT");
  EXPECT_EQ(first.Buttons, MsgButtons::Ok);
  EXPECT_EQ(F.Fake.Windows->State(FormId::startfrm), WindowState::Normal);
  EXPECT_EQ(F.Fake.Dialogs->Calls.size(), 1u);
  EXPECT_EQ(F.Fake.Clip->Text, "lost?");  // the tick ended before emptying
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  EXPECT_EQ(F.App.State().TextFilePath, "C:\\caps\\new.txt");
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\xcapt32.ini"), "C:\\caps\\screen\r\nC:\\caps\\new.txt\r\n");
}

TEST_F(TextRecovery, TheFailedTextLandsInTheNewFileOnceAndInOrder) {
  F.Fake.Dialogs->AnswerWith("C:\\caps\\new.txt");
  Copy("first");
  F.Tick();
  Copy("second");
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\new.txt"), "first\r\nsecond\r\n");
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"), "Append C:\\caps\\new.txt");
}

TEST_F(TextRecovery, CancelKeepsTheTextPendingWithoutRepeatingTheMessage) {
  Copy("kept");  // dialog cancelled: the path stays unusable
  const std::size_t messages = F.Fake.Messages->Calls.size();
  F.Tick();
  F.Tick();
  EXPECT_EQ(F.Fake.Messages->Calls.size(), messages);
  // No file has it: it stays on the clipboard.
  EXPECT_EQ(F.Fake.Clip->Text, "kept");
  // Fixed by hand, the next capture brings the pending text along first.
  F.Fake.Files->AddDirectory("C:\\gone");
  Copy("next");
  EXPECT_EQ(F.Fake.Files->Content("C:\\gone\\t.txt"), "kept\r\nnext\r\n");
}

TEST_F(TextRecovery, ConfirmingTheSameUnusablePathAsksOnceUntilTheNextCapture) {
  // The Save dialog offers the path that failed; OK on it changes nothing, so the user is
  // not asked again on every tick, only when a new capture fails there too.
  F.Fake.Dialogs->AnswerWith("C:\\gone\\t.txt");
  F.Fake.Dialogs->AnswerWith("C:\\gone\\t.txt");
  Copy("kept");
  const std::size_t messages = F.Fake.Messages->Calls.size();
  EXPECT_EQ(messages, 2u);  // the failure, then the change command's information
  for (int i = 0; i < 5; ++i) F.Tick();
  EXPECT_EQ(F.Fake.Messages->Calls.size(), messages);
  EXPECT_EQ(F.Fake.Dialogs->Calls.size(), 1u);
  Copy("next");
  EXPECT_EQ(F.Fake.Messages->Calls.size(), 2 * messages);
  EXPECT_EQ(F.Fake.Dialogs->Calls.size(), 2u);
  // A new path chosen is tried at once and takes everything kept, in order.
  F.Fake.Dialogs->AnswerWith("C:\\caps\\new.txt");
  Copy("third");
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\new.txt"), "kept\r\nnext\r\nthird\r\n");
  EXPECT_EQ(F.Fake.Dialogs->Calls.size(), 3u);
}

TEST_F(TextRecovery, StatusBoxKeepsTheLastGoodTarget) {
  F.App.State().TextFilePath = kTxt;
  Copy("good");
  F.App.State().TextFilePath = "C:\\gone\\t.txt";
  Copy("bad");
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"), "Append C:\\caps\\screen.TXT");
}

TEST_F(TextRecovery, AFullDiskIsRecoveredTheSameWay) {
  F.App.State().TextFilePath = kTxt;
  F.Fake.Files->FullDisk.insert("C:\\caps");
  F.Fake.Dialogs->AnswerWith("C:\\other\\t.txt");
  F.Fake.Files->AddDirectory("C:\\other");
  Copy("big");
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\other\\t.txt"), "big\r\n");
}

TEST_F(TextRecovery, EmptyTextPathFailsLikeAMissingOne) {
  F.App.State().TextFilePath.clear();
  Copy("x");
  ASSERT_FALSE(F.Fake.Messages->Calls.empty());
  EXPECT_EQ(F.Fake.Messages->Calls[0].Text,
            "Cannot find the path for .txt file or cannot open the text file!");
}

}  // namespace
}  // namespace capsmith

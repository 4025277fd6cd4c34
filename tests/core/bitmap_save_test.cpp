// Numbered bitmap saving: the counter, the overwrite question, the recovery.
#include <gtest/gtest.h>

#include "capture/dib.h"
#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;
using testing_support::SmallDib;

std::string Bmp(int n) { return "C:\\caps\\screen" + std::to_string(n) + ".BMP"; }

class BitmapSave : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Start();
    F.Fake.Windows->Choose("Option2");
  }
  void Capture(unsigned char seed = 0) {
    F.Fake.Clip->SetBitmap(SmallDib(seed));
    F.Tick();
  }
  std::vector<std::string> Questions() const {
    std::vector<std::string> q;
    for (const MessageCall& m : F.Fake.Messages->Calls)
      if (m.Buttons == MsgButtons::YesNoCancel) q.push_back(m.Text);
    return q;
  }
  std::string Expected(unsigned char seed = 0) const { return EncodeBmp(*Dib::FromPacked(SmallDib(seed))); }
  AppFixture F;
};

TEST_F(BitmapSave, FirstCaptureOfARunIsNumberOneThenTwo) {
  Capture(1);
  Capture(2);
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), Expected(1));
  EXPECT_EQ(F.Fake.Files->Content(Bmp(2)), Expected(2));
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Saved: C:\\caps\\screen2.BMP");
  EXPECT_TRUE(Questions().empty());
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
}

TEST_F(BitmapSave, HeldImageIsTheMainWindowsBackground) {
  Capture(3);
  EXPECT_EQ(F.Fake.Windows->Form(FormId::startfrm).Pictures[""], SmallDib(3));
}

TEST_F(BitmapSave, ExistingFileIsAskedAboutAndNoMovesOnUntilFree) {
  F.Fake.Files->Put(Bmp(1), "old one");
  F.Fake.Files->Put(Bmp(2), "old two");
  F.Fake.Messages->Answers = {MsgAnswer::No, MsgAnswer::No};
  Capture();
  EXPECT_EQ(Questions(),
            (std::vector<std::string>{"Do you want to overwrite to this C:\\caps\\screen1.BMP files?",
                                      "Do you want to overwrite to this C:\\caps\\screen2.BMP files?"}));
  EXPECT_EQ(F.Fake.Messages->Calls[0].Title, "Capsmith and NT");
  EXPECT_EQ(F.Fake.Messages->Calls[0].Icon, MsgIcon::Question);
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), "old one");
  EXPECT_EQ(F.Fake.Files->Content(Bmp(3)), Expected());
  EXPECT_EQ(F.App.State().BitmapCounter, "3");
}

TEST_F(BitmapSave, YesOverwrites) {
  F.Fake.Files->Put(Bmp(1), "old one");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  Capture();
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), Expected());
}

TEST_F(BitmapSave, CancelEndsTheProgramAndWritesNothing) {
  F.Fake.Files->Put(Bmp(1), "old one");
  F.Fake.Messages->Answers = {MsgAnswer::Cancel};
  const int writes = F.Fake.Files->Writes;
  Capture();
  EXPECT_TRUE(F.Fake.Windows->QuitCalled);
  EXPECT_TRUE(F.App.Ended());
  EXPECT_EQ(F.Fake.Files->Writes, writes);
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), "old one");
}

TEST_F(BitmapSave, FilesOfZeroOrOneByteCountAsAbsent) {
  F.Fake.Files->Put(Bmp(1), "x");
  Capture();
  F.Fake.Files->Put(Bmp(2), "");
  Capture();
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), Expected());
  EXPECT_EQ(F.Fake.Files->Content(Bmp(2)), Expected());
}

TEST_F(BitmapSave, NinetyNineWrapsToOneAskingFirst) {
  F.App.State().BitmapCounter = "99";
  F.Fake.Files->Put(Bmp(1), "old one");
  F.Fake.Messages->Answers = {MsgAnswer::Yes};
  Capture();
  EXPECT_EQ(F.App.State().BitmapCounter, "1");
  EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(BitmapSave, NoAtNinetyNineRunsOnPastAHundred) {
  F.App.State().BitmapCounter = "98";
  for (int n : {99, 100}) F.Fake.Files->Put(Bmp(n), "taken");
  F.Fake.Messages->Answers = {MsgAnswer::No, MsgAnswer::No};
  Capture();
  EXPECT_EQ(F.App.State().BitmapCounter, "101");
  EXPECT_EQ(F.Fake.Files->Content(Bmp(101)), Expected());
  Capture();  // steps on from 101: no wrap, since the step does not land on 100
  EXPECT_EQ(F.App.State().BitmapCounter, "102");
}

TEST_F(BitmapSave, CounterThatIsNotANumberRestartsAtOne) {
  F.App.State().BitmapCounter = "x7";
  Capture();
  EXPECT_EQ(F.App.State().BitmapCounter, "1");
}

TEST_F(BitmapSave, FailedWriteRecoversKeepsThePictureAndTheNumberThatFailed) {
  F.App.State().BitmapBase = "C:\\nowhere\\shot";
  F.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\nowhere\\shot\r\nC:\\caps\\screen.TXT\r\n");
  F.Fake.Dialogs->AnswerWith("C:\\caps\\good.bmp");
  F.Fake.Windows->SetState(FormId::startfrm, WindowState::Minimized);
  Capture(5);
  ASSERT_GE(F.Fake.Messages->Calls.size(), 2u);
  EXPECT_EQ(F.Fake.Messages->Calls[0].Text,
            "Cannot find the path for .bmp file or cannot save the .bmp file!");
  EXPECT_EQ(F.Fake.Messages->Calls[0].Title, "Capsmith & NT");
  EXPECT_EQ(F.Fake.Windows->State(FormId::startfrm), WindowState::Normal);
  EXPECT_TRUE(F.Fake.Clip->Formats().Bitmap);  // left for the next tick
  EXPECT_EQ(F.App.State().BitmapBase, "C:\\caps\\good");
  EXPECT_EQ(F.App.State().BitmapCounter, "0");  // a new base starts a new series
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\good1.BMP"), Expected(5));
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
}

// The picture is in its place and only a step after it failed (closing the file, syncing
// its folder): saved once, no failure message, and not saved again under the next number.
TEST_F(BitmapSave, AFailureAfterThePictureIsInPlaceIsToldAndItIsNotSavedAgain) {
  F.Fake.Files->FailingClose.insert(Bmp(1));
  Capture(4);
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), Expected(4));
  EXPECT_TRUE(F.Fake.Messages->Calls.empty());
  EXPECT_TRUE(F.Fake.Dialogs->Calls.empty());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"),
            "Saved: C:\\caps\\screen1.BMP (written; closing the file failed: The request could not be "
            "performed because of an I/O device error.)");
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  F.Tick();
  F.Tick();
  EXPECT_FALSE(F.Fake.Files->Exists(Bmp(2)));
  EXPECT_EQ(F.App.State().BitmapCounter, "1");
}

TEST_F(BitmapSave, UnusableBaseKeepsTheNumberAndAsksAgainEachTick) {
  F.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\nowhere\\shot\r\nC:\\caps\\screen.TXT\r\n");
  F.App.State().BitmapBase = "C:\\nowhere\\shot";
  Capture();
  EXPECT_EQ(F.App.State().BitmapCounter, "1");
  F.Tick();
  EXPECT_EQ(F.App.State().BitmapCounter, "2");  // steps on from the number that failed
  int failures = 0;
  for (const MessageCall& m : F.Fake.Messages->Calls)
    failures += m.Text == "Cannot find the path for .bmp file or cannot save the .bmp file!";
  EXPECT_EQ(failures, 2);
}

TEST_F(BitmapSave, MalformedPictureIsRefusedWithoutSavingOrRecovery) {
  std::string lying = SmallDib();
  lying[4] = static_cast<char>(0x7f);  // width far beyond the bytes there
  F.Fake.Clip->SetBitmap(lying);
  F.Tick();
  EXPECT_FALSE(F.Fake.Files->Exists(Bmp(1)));
  EXPECT_TRUE(F.Fake.Messages->Calls.empty());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5").rfind("Not saved: ", 0), 0u);
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  Capture(1);
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), Expected(1));  // the numbering did not move
}

TEST_F(BitmapSave, TextAndBitmapInOneTickAreBothTaken) {
  F.Fake.Clip->SetTextAndBitmap("caption", SmallDib());
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\screen.TXT"), "caption\r\n");
  EXPECT_EQ(F.Fake.Files->Content(Bmp(1)), Expected());
}

TEST_F(BitmapSave, NotSavedWithPrintOnly) {
  F.Fake.Windows->Choose("Option1");
  Capture();
  EXPECT_FALSE(F.Fake.Files->Exists(Bmp(1)));
  EXPECT_EQ(F.Fake.Print->Pages.size(), 1u);
}

// A copy whose text its owner does not hand over stays on the clipboard, read again on
// later ticks where the system retries failed reads (Windows); its picture is taken once
// all the same, however many ticks find the copy there, under each option.
struct PictureLeftBesideText {
  const char* Option;
  bool RetriesReads;
  int Saved;    // pictures saved once the copy has stayed for a while
  int Printed;  // pages
};

class PictureBesideUnreadText : public ::testing::TestWithParam<PictureLeftBesideText> {};

TEST_P(PictureBesideUnreadText, IsSavedAndPrintedOnceWhileTheCopyStays) {
  const PictureLeftBesideText& c = GetParam();
  AppFixture f;
  f.Start();
  f.Fake.Windows->Choose(c.Option);
  f.Fake.Clip->RetriesReads = c.RetriesReads;
  f.Fake.Clip->SetTextAndBitmap("held back", SmallDib(6));
  f.Fake.Clip->FailGetText = true;
  for (int i = 0; i < 5; ++i) f.Tick();
  EXPECT_EQ(f.Fake.Files->Exists(Bmp(1)), c.Saved >= 1);
  EXPECT_FALSE(f.Fake.Files->Exists(Bmp(2))) << "the same copy's picture saved again";
  EXPECT_EQ(f.Fake.Print->Pages.size(), static_cast<std::size_t>(c.Printed));
  EXPECT_TRUE(f.Fake.Clip->Text && f.Fake.Clip->Bitmap) << "a copy whose text was not read is left";
  // Its text handed over at last: written once, and the picture still not taken again.
  f.Fake.Clip->FailGetText = false;
  f.Tick();
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Content("C:\\caps\\screen.TXT"), "held back\r\n");
  EXPECT_FALSE(f.Fake.Files->Exists(Bmp(2)));
  EXPECT_EQ(f.Fake.Print->Pages.size(), static_cast<std::size_t>(c.Printed));
  // The next copy's picture is taken as usual.
  f.Fake.Clip->SetBitmap(SmallDib(7));
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Exists(Bmp(2)), c.Saved >= 1);
  EXPECT_EQ(f.Fake.Print->Pages.size(), static_cast<std::size_t>(c.Printed ? c.Printed + 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureBesideUnreadText,
                         ::testing::Values(PictureLeftBesideText{"Option2", true, 1, 0},
                                           PictureLeftBesideText{"Option2", false, 1, 0},
                                           PictureLeftBesideText{"Option1", true, 0, 1},
                                           PictureLeftBesideText{"Option3", true, 1, 1},
                                           PictureLeftBesideText{"Option3", false, 1, 1}));

}  // namespace
}  // namespace capsmith

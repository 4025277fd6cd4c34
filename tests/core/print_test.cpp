// Printing through the print surface, and the watchdog.
#include <gtest/gtest.h>

#include "capture/dib.h"
#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;
using testing_support::SmallDib;

class Printing : public ::testing::Test {
 protected:
  void SetUp() override { F.Start(); }
  AppFixture F;
};

TEST_F(Printing, PrintsOnePageOfTheShownSurfaceThenHidesIt) {
  F.Fake.Clip->SetBitmap(SmallDib(9));
  F.Fake.Clock->Changes.clear();
  F.Tick();
  ASSERT_EQ(F.Fake.Print->Pages.size(), 1u);
  EXPECT_EQ(F.Fake.Print->Pages[0].Form, FormId::Form2);
  EXPECT_EQ(F.Fake.Print->Pages[0].Picture, SmallDib(9));
  EXPECT_TRUE(F.Fake.Print->Pages[0].SurfaceVisible);
  const FakeForm& surface = F.Fake.Windows->Form(FormId::Form2);
  EXPECT_FALSE(surface.Visible);
  EXPECT_EQ(surface.State, WindowState::Maximized);
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(F.Fake.Clock->IsEnabled(TimerId::tim));
  // Timer1 off and the watchdog armed while printing, both restored after.
  using C = std::pair<TimerId, bool>;
  EXPECT_EQ(
      F.Fake.Clock->Changes,
      (std::vector<C>{
          {TimerId::Timer1, false}, {TimerId::tim, true}, {TimerId::Timer1, true}, {TimerId::tim, false}}));
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen1.BMP"));
}

TEST_F(Printing, NoPrinterStallsSilentlyUntilTheWatchdogFires) {
  F.Fake.Print->HasPrinter = false;
  F.Fake.Clip->SetBitmap(SmallDib());
  F.Tick();
  EXPECT_TRUE(F.Fake.Messages->Calls.empty());
  EXPECT_TRUE(F.Fake.Windows->Form(FormId::Form2).Visible);
  EXPECT_FALSE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::tim));
  // Printed nowhere and saved nowhere: it stays on the clipboard, and the status box says why.
  EXPECT_EQ(F.Fake.Clip->Bitmap, SmallDib());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Not printed: Printer error");
  F.App.tim_Timer();
  EXPECT_FALSE(F.Fake.Windows->Form(FormId::Form2).Visible);
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(F.Fake.Clock->IsEnabled(TimerId::tim));
  F.Fake.Print->HasPrinter = true;
  F.Fake.Clip->SetBitmap(SmallDib(4));
  F.Tick();
  EXPECT_EQ(F.Fake.Print->Pages.size(), 1u);
}

TEST_F(Printing, APictureThatWasNotPrintedIsToldOnceAndNotTriedAgainWhileItStays) {
  F.Fake.Print->HasPrinter = false;
  F.Fake.Clip->SetBitmap(SmallDib(5));
  F.Tick();
  F.App.tim_Timer();
  const int shown = F.Fake.Windows->Form(FormId::Form2).ShowCount;
  F.Fake.Windows->SetText(FormId::startfrm, "Text5", "typed by the user");
  F.Fake.Print->HasPrinter = true;
  for (int i = 0; i < 10; ++i) F.Tick();
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_EQ(F.Fake.Windows->Form(FormId::Form2).ShowCount, shown);
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "typed by the user");
  EXPECT_EQ(F.Fake.Clip->Bitmap, SmallDib(5));
  // Copied again, it is a new copy: printed, then emptied.
  F.Fake.Clip->SetBitmap(SmallDib(5));
  F.Tick();
  ASSERT_EQ(F.Fake.Print->Pages.size(), 1u);
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
}

TEST_F(Printing, APictureLeftUnprintedIsSavedWhenTheUserChoosesToSaveIt) {
  F.Fake.Print->HasPrinter = false;
  F.Fake.Clip->SetBitmap(SmallDib(6));
  F.Tick();
  F.App.tim_Timer();
  F.Fake.Windows->Choose("Option2");
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\screen1.BMP"), EncodeBmp(*Dib::FromPacked(SmallDib(6))));
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
}

TEST_F(Printing, BothSavesAPictureItCannotPrintEmptiesItAndSaysSo) {
  F.Fake.Windows->Choose("Option3");
  F.Fake.Print->HasPrinter = false;
  F.Fake.Clip->SetBitmap(SmallDib(8));
  F.Tick();
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen1.BMP"));
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"),
            "Saved: C:\\caps\\screen1.BMP. Not printed: Printer error");
  EXPECT_TRUE(F.Fake.Messages->Calls.empty());
  // The watchdog as ever.
  EXPECT_TRUE(F.Fake.Windows->Form(FormId::Form2).Visible);
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::tim));
}

TEST_F(Printing, APictureTheSurfaceCannotShowIsNotPrintedAndStays) {
  F.Fake.Windows->FailSetPicture = true;
  F.Fake.Clip->SetBitmap(SmallDib());
  F.Tick();
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Not printed: Invalid picture");
  EXPECT_TRUE(F.Fake.Clip->Formats().Bitmap);
}

TEST_F(Printing, WatchdogDoesNothingWhenNotArmed) {
  F.Fake.Windows->Show(FormId::Form2);
  F.Fake.Clock->SetEnabled(TimerId::Timer1, false);
  F.App.tim_Timer();
  EXPECT_TRUE(F.Fake.Windows->Form(FormId::Form2).Visible);
  EXPECT_FALSE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
}

TEST_F(Printing, OnlyTextSwitchesTheWatcherBackOnAtOnce) {
  F.Fake.Clip->SetText("words");
  F.Tick();
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_TRUE(F.Fake.Clock->IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(F.Fake.Clock->IsEnabled(TimerId::tim));
}

TEST_F(Printing, ASecretArrivingDuringTheTickIsNeitherSavedNorPrinted) {
  F.Fake.Windows->Choose("Option3");
  F.Fake.Files->Put("C:\\caps\\screen1.BMP", "existing picture");
  F.Fake.Messages->Answers = {MsgAnswer::No};
  // While the overwrite question is open another program copies a secret picture.
  F.Fake.Messages->WhileOpen = [&] {
    F.Fake.Clip->SetBitmap(SmallDib(3));
    F.Fake.Clip->MarkSecret();
  };
  F.Fake.Clip->SetBitmap(SmallDib(2));
  F.Tick();
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_TRUE(F.Fake.Clip->Secret);  // left on the clipboard
  F.Fake.Messages->WhileOpen = nullptr;
  F.Tick();
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  // Only the picture that was looked at before the question was saved.
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\screen2.BMP"), EncodeBmp(*Dib::FromPacked(SmallDib(2))));
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen3.BMP"));
}

TEST_F(Printing, BothSavesFirstThenPrintsTheSamePicture) {
  F.Fake.Windows->Choose("Option3");
  F.Fake.Clip->SetBitmap(SmallDib(7));
  F.Tick();
  EXPECT_TRUE(F.Fake.Files->Exists("C:\\caps\\screen1.BMP"));
  ASSERT_EQ(F.Fake.Print->Pages.size(), 1u);
  EXPECT_EQ(F.Fake.Print->Pages[0].Picture, SmallDib(7));
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Saved: C:\\caps\\screen1.BMP");
}

TEST_F(Printing, BothWithAFailedSaveDoesNotPrint) {
  F.Fake.Windows->Choose("Option3");
  F.App.State().BitmapBase = "C:\\nowhere\\s";
  F.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\nowhere\\s\r\nC:\\caps\\screen.TXT\r\n");
  F.Fake.Clip->SetBitmap(SmallDib());
  F.Tick();
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_TRUE(F.Fake.Clip->Formats().Bitmap);
}

}  // namespace
}  // namespace capsmith

// A picture costs its bytes once and is let go with its tick; its file is written away
// from the window, and what the user does meanwhile is safe.
#include <gtest/gtest.h>

#include "capture/dib.h"
#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;
using testing_support::SmallDib;

std::string Bmp(const std::string& base, int n) { return base + std::to_string(n) + ".BMP"; }
std::string FileOf(unsigned char seed) { return EncodeBmp(*Dib::FromPacked(SmallDib(seed))); }

class PictureLifetime : public ::testing::Test {
 protected:
  void SetUp() override { F.Start(); }
  AppFixture F;
};

// Whatever the tick did with the picture, nothing of it is held once the tick is over but
// what the main window shows in its seams.
TEST_F(PictureLifetime, NothingOfThePictureOutlivesItsTick) {
  const struct {
    const char* Name;
    const char* Option;
    bool SaveFails;
    bool PrintFails;
  } cases[] = {
      {"saved", "Option2", false, false},
      {"printed", "Option1", false, false},
      {"saved and printed", "Option3", false, false},
      {"save failed", "Option2", true, false},
      {"print failed", "Option1", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    AppFixture f;
    f.Start();
    f.Fake.Windows->Choose(c.Option);
    if (c.SaveFails) f.Fake.Files->FullDisk.insert("C:\\caps");
    f.Fake.Print->HasPrinter = !c.PrintFails;
    f.Fake.Clip->SetBitmap(SmallDib(7));
    f.Tick();
    EXPECT_FALSE(f.App.Watcher().HeldImage.has_value());
    EXPECT_EQ(f.Fake.Windows->Form(FormId::startfrm).Pictures[""], SmallDib(7));
    if (c.PrintFails) {
      // The stalled surface still shows the picture until the watchdog takes it down.
      EXPECT_TRUE(f.Fake.Windows->Form(FormId::Form2).Visible);
      EXPECT_EQ(f.Fake.Windows->Form(FormId::Form2).Pictures.count("Picture1"), 1u);
      f.App.tim_Timer();
    }
    EXPECT_EQ(f.Fake.Windows->Form(FormId::Form2).Pictures.count("Picture1"), 0u);
  }
}

TEST_F(PictureLifetime, ATextAfterAPictureHoldsNothingOfIt) {
  F.Fake.Windows->Choose("Option3");
  F.Fake.Clip->SetBitmap(SmallDib(2));
  F.Tick();
  F.Fake.Clip->SetText("after the picture");
  F.Tick();
  EXPECT_FALSE(F.App.Watcher().HeldImage.has_value());
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\screen.TXT"), "after the picture\r\n");
  EXPECT_EQ(F.Fake.Windows->Form(FormId::Form2).Pictures.count("Picture1"), 0u);
  // The printed page had it all the same.
  ASSERT_EQ(F.Fake.Print->Pages.size(), 1u);
  EXPECT_EQ(F.Fake.Print->Pages[0].Picture, SmallDib(2));
}

class SavedAside : public PictureLifetime {
 protected:
  void SetUp() override {
    PictureLifetime::SetUp();
    F.Fake.Windows->Choose("Option3");
  }
  const std::string Base = "C:\\caps\\screen";
};

TEST_F(SavedAside, TheFileIsWrittenAwayFromTheWindowOncePerPicture) {
  bool fileThereMeanwhile = true;
  F.Fake.Aside->Meanwhile = [&] { fileThereMeanwhile = F.Fake.Files->Exists(Bmp(Base, 1)); };
  F.Fake.Clip->SetBitmap(SmallDib(1));
  F.Tick();
  EXPECT_EQ(F.Fake.Aside->Runs, 1);
  EXPECT_FALSE(fileThereMeanwhile);
  EXPECT_EQ(F.Fake.Files->Content(Bmp(Base, 1)), FileOf(1));
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Saved: " + Bmp(Base, 1));
  EXPECT_EQ(F.Fake.Print->Pages.size(), 1u);
  F.Fake.Clip->SetText("only text");
  F.Tick();
  EXPECT_EQ(F.Fake.Aside->Runs, 1) << "a tick without a picture runs nothing aside";
}

// E&xit while the file is written ends the program: the tick goes no further (no status,
// no print, the clipboard left as it is), as the real program ends there and then.
TEST_F(SavedAside, ExitMeanwhileEndsTheTickThere) {
  F.Fake.Aside->Meanwhile = [&] { F.App.MenuClick("mnuexit"); };
  F.Fake.Clip->SetBitmap(SmallDib(1));
  F.Tick();
  EXPECT_TRUE(F.Fake.Windows->QuitCalled);
  EXPECT_TRUE(F.App.Ended());
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "");
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_EQ(F.Fake.Clip->EmptyCalls, 0);
  EXPECT_FALSE(F.App.Watcher().HeldImage.has_value());
}

// The watcher's timer goes on firing while the window answers: no second tick starts
// inside the first, whatever has been copied meanwhile.
TEST_F(SavedAside, NoTickStartsWhileTheFileIsWritten) {
  F.Fake.Aside->Meanwhile = [&] {
    F.Fake.Clip->SetText("copied meanwhile");
    F.Tick();
    F.Fake.Clock->Advance(1000);
  };
  F.Fake.Clock->Deliver = &F.App;
  F.Fake.Clip->SetBitmap(SmallDib(1));
  F.Tick();
  EXPECT_EQ(F.Fake.Aside->Runs, 1);
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen.TXT"));
  EXPECT_EQ(F.Fake.Files->Content(Bmp(Base, 1)), FileOf(1));
  // The copy made meanwhile is neither printed nor emptied away unseen: the next tick takes it.
  EXPECT_TRUE(F.Fake.Print->Pages.empty());
  EXPECT_TRUE(F.Fake.Clip->Formats().Text);
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content("C:\\caps\\screen.TXT"), "copied meanwhile\r\n");
}

// A new base chosen while the file is written does not move that file: it is written and
// named under the base it was numbered in, and the next picture starts the new series.
TEST_F(SavedAside, ANewBaseChosenMeanwhileTakesTheNextPicture) {
  F.Fake.Dialogs->AnswerWith("C:\\caps\\other.bmp");
  F.Fake.Aside->Meanwhile = [&] { F.App.MenuClick("mcbdd"); };
  F.Fake.Clip->SetBitmap(SmallDib(1));
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content(Bmp(Base, 1)), FileOf(1));
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Saved: " + Bmp(Base, 1));
  EXPECT_EQ(F.App.State().BitmapBase, "C:\\caps\\other");
  F.Fake.Aside->Meanwhile = nullptr;
  F.Fake.Clip->SetBitmap(SmallDib(2));
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content(Bmp("C:\\caps\\other", 1)), FileOf(2));
  EXPECT_EQ(F.Fake.Print->Pages.size(), 2u);
}

// The series deleted while a picture of it is written: the new file is there afterwards,
// whole, and the tick ends as usual.
TEST_F(SavedAside, TheSeriesDeletedMeanwhileKeepsThePictureBeingWritten) {
  F.Fake.Files->Put(Bmp(Base, 2), "an older picture");
  F.App.State().BitmapCounter = "1";
  F.Fake.Messages->Answers = {MsgAnswer::Yes, MsgAnswer::Yes};  // overwrite 2; delete the series
  F.Fake.Dialogs->AnswerWith(Bmp(Base, 5));
  F.Fake.Aside->Meanwhile = [&] { F.App.MenuClick("mnucbmp"); };
  F.Fake.Clip->SetBitmap(SmallDib(3));
  F.Tick();
  EXPECT_EQ(F.Fake.Files->Content(Bmp(Base, 2)), FileOf(3));
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text5"), "Saved: " + Bmp(Base, 2));
  EXPECT_FALSE(F.Fake.Clip->Formats().Any());
}

}  // namespace
}  // namespace capsmith

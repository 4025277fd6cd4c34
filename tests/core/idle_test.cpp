// While nothing happens the watcher sleeps; the first change wakes it, and the copy is
// taken at the very instant the running 200 ms timer would have taken it.
#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

constexpr const char* kTxt = "C:\\caps\\screen.TXT";

struct Copy {
  std::int64_t At;  // ms after start
  std::string Text;
};

struct Outcome {
  std::vector<std::int64_t> CapturedAt;  // when each append reached the file
  std::string File;
  int Ticks = 0;
};

// The timers' events on their way to the program, with the instant each append reached
// the text file.
class AppendTimes final : public Events {
 public:
  AppendTimes(AppFixture& f, Outcome& out) : F_(f), Out_(out) {}
  void TimerEvent(TimerId timer) override {
    F_.App.TimerEvent(timer);
    const std::size_t now = F_.Fake.Files->Content(kTxt).size();
    if (now != Length_) Out_.CapturedAt.push_back(F_.Fake.Clock->Now);
    Length_ = now;
  }
  void KeyDown(FormId, int, int) override {}
  void MenuClick(const std::string&) override {}
  void ControlClick(FormId, const std::string&) override {}
  void SystemEnding(const std::string&) override {}

 private:
  AppFixture& F_;
  Outcome& Out_;
  std::size_t Length_ = 0;
};

// Copies at the given times, then a quiet second; with or without change notifications.
Outcome Simulate(bool tellsChanges, const std::vector<Copy>& copies) {
  AppFixture f;
  f.Fake.Clip->TellsChanges = tellsChanges;
  Outcome out;
  AppendTimes delivered(f, out);
  f.Fake.Clock->Deliver = &delivered;
  f.Start();
  for (const Copy& copy : copies) {
    f.Fake.Clock->Advance(copy.At - f.Fake.Clock->Now);
    f.Fake.Clip->SetText(copy.Text);
  }
  f.Fake.Clock->Advance(1000);
  out.File = f.Fake.Files->Content(kTxt);
  out.Ticks = f.Fake.Clock->Delivered;
  return out;
}

TEST(IdleWatcher, CopiesAtArbitraryTimesAreTakenAtTheSameInstantsAsWithARunningTimer) {
  std::mt19937 random(20261220);
  std::vector<Copy> copies;
  std::int64_t at = 0;
  for (int i = 0; i < 100; ++i) {
    at += std::uniform_int_distribution<std::int64_t>(1, 3000)(random);
    // Now and then the same text twice in a row, which is taken once.
    copies.push_back({at, "copy " + std::to_string(i % 7 == 3 ? i - 1 : i)});
  }
  // Two copies a millisecond apart: the first is replaced before any tick sees it.
  copies.push_back({at + 4000, "replaced at once"});
  copies.push_back({at + 4001, "the one taken"});

  const Outcome running = Simulate(false, copies);
  const Outcome sleeping = Simulate(true, copies);
  EXPECT_EQ(sleeping.CapturedAt, running.CapturedAt);
  EXPECT_EQ(sleeping.File, running.File);
  EXPECT_GE(running.CapturedAt.size(), 80u);
  // Asleep between copies: a tick to take each copy and one to find it gone.
  EXPECT_LE(sleeping.Ticks, 2 * static_cast<int>(copies.size()) + 2);
  EXPECT_GT(running.Ticks, 3 * sleeping.Ticks);
}

class IdleWatcherKeepsTicking : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Fake.Clip->TellsChanges = true;
    F.Fake.Clock->Deliver = &F.App;
    F.Start();
  }
  bool Asleep() { return F.Fake.Clock->Asleep[static_cast<int>(TimerId::Timer1)]; }
  AppFixture F;
};

TEST_F(IdleWatcherKeepsTicking, SleepsWhenNothingIsThereAndWakesOnTheFirstChange) {
  F.Fake.Clock->Advance(200);
  EXPECT_TRUE(Asleep());
  const int ticks = F.Fake.Clock->Delivered;
  F.Fake.Clock->Advance(60000);
  EXPECT_EQ(F.Fake.Clock->Delivered, ticks);
  F.Fake.Clip->SetText("wake up");
  EXPECT_FALSE(Asleep());
  F.Fake.Clock->Advance(200);
  EXPECT_EQ(F.Fake.Files->Content(kTxt), "wake up\r\n");
}

TEST_F(IdleWatcherKeepsTicking, WhileACopyIsLeftForTheNextTick) {
  F.Fake.Clip->SetText("slow owner");
  F.Fake.Clip->FailGetText = true;
  F.Fake.Clock->Advance(2000);
  EXPECT_FALSE(Asleep());
  F.Fake.Clip->FailGetText = false;
  F.Fake.Clock->Advance(200);
  EXPECT_EQ(F.Fake.Files->Content(kTxt), "slow owner\r\n");
  F.Fake.Clock->Advance(400);
  EXPECT_TRUE(Asleep());
}

TEST_F(IdleWatcherKeepsTicking, WhileATextWaitsForAUsableFile) {
  F.Fake.Files->Put("C:\\caps\\xcapt32.ini", "C:\\caps\\screen\r\nC:\\gone\\t.txt\r\n");
  F.App.State().TextFilePath = "C:\\gone\\t.txt";
  F.Fake.Clip->SetText("kept");  // the recovery's dialog is cancelled: the text waits
  F.Fake.Clock->Advance(2000);
  EXPECT_FALSE(Asleep());
  ASSERT_EQ(F.App.Watcher().Kept.Count(), 1u);
  EXPECT_EQ(F.App.Watcher().Kept.Texts()[0].Bytes, "kept");
}

TEST_F(IdleWatcherKeepsTicking, WhileAnotherProgramHoldsTheClipboardOpen) {
  // Its closing the clipboard again is no change anybody tells of.
  F.Fake.Clip->SetText("behind a lock");
  F.Fake.Clip->HeldByOther = true;
  F.Fake.Clock->Advance(2000);
  EXPECT_FALSE(Asleep());
  F.Fake.Clip->HeldByOther = false;
  F.Fake.Clock->Advance(200);
  EXPECT_EQ(F.Fake.Files->Content(kTxt), "behind a lock\r\n");
}

TEST_F(IdleWatcherKeepsTicking, ButNotForASecretLeftOnTheClipboard) {
  F.Fake.Clip->SetText("hunter2");
  F.Fake.Clip->MarkSecret();
  F.Fake.Clock->Advance(400);
  EXPECT_TRUE(Asleep());
  EXPECT_EQ(F.Fake.Clip->Text, "hunter2");
}

// A copy left after a failed read, where the clipboard does not read it again until it
// changes (X11): once every part of it was tried, the watcher sleeps until the next copy.
struct LeftCopyCase {
  const char* Name;
  bool WithPicture;
  const char* Option;  // "" for none chosen
  bool Sleeps;
};

class IdleWatcherLeftCopy : public IdleWatcherKeepsTicking,
                            public ::testing::WithParamInterface<LeftCopyCase> {};

TEST_P(IdleWatcherLeftCopy, SleepsOnceEveryPartWasTried) {
  const LeftCopyCase& c = GetParam();
  F.Fake.Clip->RetriesReads = false;
  F.Fake.Windows->Choose(c.Option);
  if (c.WithPicture)
    F.Fake.Clip->SetTextAndBitmap("not handed over", testing_support::SmallDib());
  else
    F.Fake.Clip->SetText("not handed over");
  F.Fake.Clip->FailGetText = true;
  F.Fake.Clock->Advance(200);
  const int ticks = F.Fake.Clock->Delivered;
  F.Fake.Clock->Advance(5000);
  EXPECT_EQ(Asleep(), c.Sleeps);
  if (c.Sleeps) {
    EXPECT_EQ(F.Fake.Clock->Delivered, ticks);
  }
  EXPECT_EQ(F.Fake.Windows->Text(FormId::startfrm, "Text3"),
            "Not captured: the clipboard's owner did not answer");
  EXPECT_EQ(F.Fake.Clip->Text, "not handed over");  // left on the clipboard
  EXPECT_EQ(F.Fake.Clip->EmptyCalls, 0);
  // A picture it did give is saved once, not again with every look.
  EXPECT_FALSE(F.Fake.Files->Exists("C:\\caps\\screen2.BMP"));
  // The next copy wakes it and is taken.
  F.Fake.Clip->FailGetText = false;
  F.Fake.Clip->SetText("the next copy");
  F.Fake.Clock->Advance(200);
  EXPECT_EQ(F.Fake.Files->Content(kTxt), "the next copy\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Copies, IdleWatcherLeftCopy,
    ::testing::Values(LeftCopyCase{"TextOnly", false, "Option2", true},
                      LeftCopyCase{"PictureSavedBeside", true, "Option2", true},
                      // Its picture untried: a choice made later takes it on the next tick.
                      LeftCopyCase{"PictureNotWanted", true, "", false}),
    [](const ::testing::TestParamInfo<LeftCopyCase>& info) { return std::string(info.param.Name); });

TEST_F(IdleWatcherKeepsTicking, BesideAPictureThatWasNotPrintedOnceTheWatchdogHasFired) {
  // Printing is not tried again while it stays, whatever the clipboard does with reads.
  F.Fake.Print->HasPrinter = false;
  F.Fake.Clip->SetBitmap(testing_support::SmallDib());
  F.Fake.Clock->Advance(10400);  // the watchdog's 10 s, and a tick after it
  EXPECT_FALSE(F.Fake.Windows->Form(FormId::Form2).Visible);
  EXPECT_TRUE(Asleep());
  EXPECT_TRUE(F.Fake.Clip->Bitmap.has_value());
  F.Fake.Print->HasPrinter = true;
  F.Fake.Clip->SetBitmap(testing_support::SmallDib(1));
  F.Fake.Clock->Advance(200);
  EXPECT_EQ(F.Fake.Print->Pages.size(), 1u);
}

TEST(IdleWatcher, NeverSleepsWhereChangesCanGoUnheard) {
  AppFixture f;
  f.Fake.Clock->Deliver = &f.App;
  f.Start();
  f.Fake.Clock->Advance(10000);
  EXPECT_FALSE(f.Fake.Clock->Asleep[static_cast<int>(TimerId::Timer1)]);
  EXPECT_EQ(f.Fake.Clock->Delivered, 50);
}

}  // namespace
}  // namespace capsmith

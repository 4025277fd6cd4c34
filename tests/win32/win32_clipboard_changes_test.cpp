// How the Win32 clipboard hears of changes, against the real (Wine) clipboard: every copy
// moves the generation, by notification and not by asking the system, in each of the
// three ways of hearing; an idle look asks the system nothing; our own empty counts once;
// and a copy not heard of yet is neither read nor emptied.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_clipboard.h"
#include "win32_clipboard_test_support.h"

namespace capsmith::win32 {
namespace {

using namespace cliptest;

TEST_F(Win32ClipboardTest, GenerationChangesOnEveryCopyAndIdleLooksOpenNothing) {
  ASSERT_TRUE(Clip->UsesListener());  // Wine has AddClipboardFormatListener
  const std::uint64_t start = Clip->Generation();
  PutText(Other, std::string("one", 4));
  const std::uint64_t afterCopy = Clip->Generation();
  EXPECT_NE(afterCopy, start);
  EXPECT_TRUE(Clip->Formats().Text);
  const int opens = Clip->Opens();
  const int calls = Clip->SystemCalls();
  // What a tick asks when nothing changed, tick after tick, with the loop pumped between.
  for (int tick = 0; tick < 50; ++tick) {
    EXPECT_EQ(Clip->Generation(), afterCopy);
    EXPECT_TRUE(Clip->Formats().Text);
    EXPECT_TRUE(Clip->Formats().Any());
    EXPECT_FALSE(Clip->Formats().Secret);
    EXPECT_EQ(Clip->Generation(), afterCopy);
    Pump();
  }
  EXPECT_EQ(Clip->Opens(), opens) << "an idle look opened the clipboard";
  EXPECT_EQ(Clip->SystemCalls(), calls) << "an idle look asked the system";
  ASSERT_TRUE(Clip->Empty().Ok());
  EXPECT_NE(Clip->Generation(), afterCopy);
  EXPECT_FALSE(Clip->Formats().Any());
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(Win32ClipboardTest, OwnEmptyIsCountedOnceAndItsNotificationChangesNothing) {
  PutText(Other, std::string("taken", 6));
  ASSERT_TRUE(Clip->Formats().Text);
  ASSERT_TRUE(Clip->Empty().Ok());
  const std::uint64_t afterEmpty = Clip->Generation();
  const int calls = Clip->SystemCalls();
  Pump();  // the notification of our own EmptyClipboard
  EXPECT_GT(Clip->SystemCalls(), calls) << "no notification arrived";
  EXPECT_EQ(Clip->Generation(), afterEmpty);
  const int opens = Clip->Opens();
  EXPECT_FALSE(Clip->Formats().Any());
  EXPECT_EQ(Clip->Opens(), opens) << "the empty clipboard was looked at again";
  // The next copy still counts.
  PutText(Other, std::string("next", 5));
  EXPECT_NE(Clip->Generation(), afterEmpty);
  EXPECT_TRUE(Clip->Formats().Text);
}

TEST_F(Win32ClipboardTest, ViewerChainCountsChangesWhereThereIsNoSequenceNumber) {
  Use(ChangeCounting::ViewerOnly);
  ASSERT_TRUE(Clip->UsesViewer());
  const std::uint64_t start = Clip->Generation();
  Thread copier([this] { PutText(Other, std::string("from elsewhere", 15)); });
  // The viewer hears of it through WM_DRAWCLIPBOARD while we pump.
  const DWORD deadline = GetTickCount() + 10000;
  while (Clip->Generation() == start && GetTickCount() < deadline) {
    Pump();
    Sleep(5);
  }
  copier.join();
  EXPECT_NE(Clip->Generation(), start);
  EXPECT_TRUE(Clip->Formats().Text);
  const int opens = Clip->Opens();
  EXPECT_TRUE(Clip->Formats().Text);
  EXPECT_EQ(Clip->Opens(), opens);
  const std::uint64_t beforeEmpty = Clip->Generation();
  ASSERT_TRUE(Clip->Empty().Ok());
  EXPECT_NE(Clip->Generation(), beforeEmpty);
  EXPECT_FALSE(Clip->Formats().Any());
}

TEST_F(Win32ClipboardTest, CopyByAnotherProcessIsHeardOfWithoutAskingForIt) {
  struct Case {
    ChangeCounting Counting;
    bool Listener;
  };
  // The viewer chain with the sequence number checks it once a second: only the others
  // are held to asking nothing.
  const Case cases[] = {{ChangeCounting::Automatic, true},
                        {ChangeCounting::ViewerOnly, false},
                        {ChangeCounting::ViewerAndSequence, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Counting));
    Use(c.Counting);
    PutAs(Other, {});  // emptied by a window of ours
    EXPECT_EQ(Clip->UsesListener(), c.Listener);
    EXPECT_EQ(Clip->UsesViewer(), !c.Listener);
    EXPECT_FALSE(Clip->Formats().Any());
    const std::uint64_t start = Clip->Generation();
    const std::string text = "from another process " + std::to_string(static_cast<int>(c.Counting));
    ASSERT_TRUE(CopyFromAnotherProcess(text));
    int callsInLooks = 0;
    std::uint64_t now = start;
    const DWORD deadline = GetTickCount() + 10000;
    while (now == start && GetTickCount() < deadline) {
      Pump();
      const int before = Clip->SystemCalls();
      now = Clip->Generation();
      if (now != start) break;
      EXPECT_FALSE(Clip->Formats().Any());  // until it is heard of: the cached look
      callsInLooks += Clip->SystemCalls() - before;
      Sleep(5);
    }
    EXPECT_NE(now, start) << "the copy was never heard of";
    if (c.Counting != ChangeCounting::ViewerAndSequence) {
      EXPECT_EQ(callsInLooks, 0);
    }
    EXPECT_TRUE(Clip->Formats().Text);
    std::string got;
    ASSERT_TRUE(Clip->GetText(got).Ok());
    EXPECT_EQ(got, text);
  }
}

TEST_F(Win32ClipboardTest, ViewerChainThatDropsTheNewsIsCaughtUpBySequenceNumber) {
  Use(ChangeCounting::ViewerAndSequence);
  NotifiedClip = nullptr;  // as if a viewer ahead of us never passed WM_DRAWCLIPBOARD on
  const std::uint64_t start = Clip->Generation();
  ASSERT_TRUE(CopyFromAnotherProcess("missed by the chain"));
  const DWORD deadline = GetTickCount() + 10000;
  while (Clip->Generation() == start && GetTickCount() < deadline) {
    Pump();
    Sleep(20);
  }
  EXPECT_NE(Clip->Generation(), start);
  std::string got;
  EXPECT_TRUE(Clip->Formats().Text);
  ASSERT_TRUE(Clip->GetText(got).Ok());
  EXPECT_EQ(got, "missed by the chain");
}

TEST_F(Win32ClipboardTest, CopyNotHeardOfYetIsNeitherReadNorEmptied) {
  PutText(Other, std::string("seen", 5));
  ASSERT_TRUE(Clip->Formats().Text);  // the tick's look
  const std::uint64_t generation = Clip->Generation();
  ASSERT_TRUE(CopyFromAnotherProcess("copied during the tick"));
  // Its notification is still queued: the tick's reads refuse what the look never saw...
  std::string text;
  EXPECT_FALSE(Clip->GetText(text).Ok());
  EXPECT_TRUE(text.empty());
  std::string dib;
  EXPECT_FALSE(Clip->GetBitmap(dib).Ok());
  // ...and its empty leaves it.
  EXPECT_TRUE(Clip->Empty().Ok());
  EXPECT_EQ(ClipboardText(), "copied during the tick");
  // Heard of at the next pump: looked at, read and emptied like any copy.
  Pump();
  EXPECT_NE(Clip->Generation(), generation);
  EXPECT_TRUE(Clip->Formats().Text);
  ASSERT_TRUE(Clip->GetText(text).Ok());
  EXPECT_EQ(text, "copied during the tick");
  ASSERT_TRUE(Clip->Empty().Ok());
  EXPECT_EQ(CountClipboardFormats(), 0);
}

}  // namespace
}  // namespace capsmith::win32

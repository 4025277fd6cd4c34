// The Win32 clipboard against owners and viewers that misbehave on purpose, under Wine:
// an owner whose thread is stuck holds up one call only until the deadline and is not
// waited for again; a viewer ahead of us that drops the news loses no copy where there is
// no sequence number; and a mark set between the look and the read keeps the text unread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "capture/dib.h"
#include "platform/win32/win32_clipboard.h"
#include "win32_clipboard_test_support.h"

namespace capsmith::win32 {
namespace {

using namespace cliptest;

// Short deadlines for the tests (the program's own are Win32Clipboard::kAnswerMs and
// kMissedOwnerMs); a stuck owner blocks far longer unless released.
constexpr DWORD kDeadlineMs = 400;
constexpr DWORD kShortMs = 50;
constexpr DWORD kStuckMs = 8000;
const char kNotAnswered[] = "the clipboard's owner did not answer";

std::string OnePixelDib() {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 1;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
  dib += std::string("\x10\x20\x30\x00", 4);
  return dib;
}

std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// Pumps until the predicate holds (or 10 s pass); whether it does.
template <typename Predicate>
bool Eventually(Predicate done) {
  const DWORD deadline = GetTickCount() + 10000;
  while (!done() && GetTickCount() < deadline) {
    Pump();
    Sleep(5);
  }
  return done();
}

// Until our abandoned call has ended and let go of the clipboard.
void WaitUntilFree(Win32Clipboard& clip) {
  EXPECT_TRUE(Eventually([&] { return !clip.AbandonedCallRunning() && ClipboardText() != "(busy)"; }));
}

TEST_F(Win32ClipboardTest, StuckOwnerHoldsUpOneCallOnlyUntilTheDeadline) {
  struct Case {
    const char* What;
    ForeignWindow::Formats Now, Later;
    // The call the owner holds up: true when it reports the copy as not answered.
    bool (*HeldUp)(Win32Clipboard&);
    // Once the owner has answered: the copy is taken as usual.
    void (*Then)(Win32Clipboard&);
  };
  const UINT history = ClipboardMarks::Get().History;
  const UINT files = RegisterClipboardFormatA("Capsmith Test Files");
  const Case cases[] = {
      {"text rendered on request",
       {},
       {{CF_TEXT, std::string("rendered late", 14)}},
       [](Win32Clipboard& clip) {
         EXPECT_TRUE(clip.Formats().Text);
         std::string text = "stale";
         const Status read = clip.GetText(text);
         EXPECT_TRUE(text.empty());
         return !read.Ok() && read.Description == kNotAnswered;
       },
       [](Win32Clipboard& clip) {
         EXPECT_TRUE(clip.Formats().Text);
         std::string text;
         EXPECT_TRUE(clip.GetText(text).Ok());
         EXPECT_EQ(text, "rendered late");
       }},
      {"picture rendered on request",
       {},
       {{CF_DIB, OnePixelDib()}},
       [](Win32Clipboard& clip) {
         EXPECT_TRUE(clip.Formats().Bitmap);
         std::string dib;
         const Status read = clip.GetBitmap(dib);
         EXPECT_TRUE(dib.empty());
         return !read.Ok() && read.Description == kNotAnswered;
       },
       [](Win32Clipboard& clip) {
         EXPECT_TRUE(clip.Formats().Bitmap);
         std::string dib;
         EXPECT_TRUE(clip.GetBitmap(dib).Ok());
         EXPECT_TRUE(Dib::FromPacked(dib));
       }},
      {"history mark rendered on request",
       {{CF_TEXT, std::string("kept", 5)}},
       {{history, Dword(1)}},
       [](Win32Clipboard& clip) {
         // Whether it is a secret is unknown: it is taken for one, and left alone.
         return clip.Formats().Secret;
       },
       [](Win32Clipboard& clip) {
         const ClipboardFormats formats = clip.Formats();
         EXPECT_FALSE(formats.Secret);
         EXPECT_TRUE(formats.Text);
         std::string text;
         EXPECT_TRUE(clip.GetText(text).Ok());
         EXPECT_EQ(text, "kept");
       }},
      {"the news that its copy is emptied away",
       {{files, std::string("a.txt", 6)}},
       {},
       [](Win32Clipboard& clip) {
         EXPECT_TRUE(clip.Formats().Other);
         const Status emptied = clip.Empty();
         return !emptied.Ok() && emptied.Description == kNotAnswered;
       },
       [](Win32Clipboard& clip) {
         // The empty went through when the owner answered.
         EXPECT_FALSE(clip.Formats().Any());
         EXPECT_EQ(CountClipboardFormats(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Use(ChangeCounting::Automatic);
    Clip->SetDeadlines(kDeadlineMs, kShortMs);
    ForeignWindow owner;
    owner.Block(kStuckMs);
    const std::uint64_t before = Clip->Generation();
    owner.Put(c.Now, c.Later);
    WaitForChange(*Clip, before);

    DWORD start = GetTickCount();
    EXPECT_TRUE(c.HeldUp(*Clip));
    EXPECT_LT(GetTickCount() - start, kDeadlineMs + 1500) << "the call waited for the owner";

    // Not waited for again: while the abandoned call still runs (the system keeps the
    // clipboard open for it until the owner answers), every call fails at once.
    EXPECT_TRUE(Clip->AbandonedCallRunning());
    start = GetTickCount();
    std::string text, dib;
    EXPECT_FALSE(Clip->GetText(text).Ok());
    EXPECT_FALSE(Clip->GetBitmap(dib).Ok());
    EXPECT_FALSE(Clip->Empty().Ok());
    Clip->Formats();
    EXPECT_LT(GetTickCount() - start, 300u) << "a later call waited";

    owner.Release();
    WaitUntilFree(*Clip);
    c.Then(*Clip);
  }
}

TEST_F(Win32ClipboardTest, OwnerAnsweringWithinTheDeadlineIsWaitedFor) {
  Clip->SetDeadlines(kDeadlineMs, kShortMs);
  ForeignWindow owner;
  owner.Block(kDeadlineMs / 3);
  const std::uint64_t before = Clip->Generation();
  owner.Put({}, {{CF_TEXT, std::string("slow but honest", 16)}});
  WaitForChange(*Clip, before);
  ASSERT_TRUE(Clip->Formats().Text);
  std::string text;
  ASSERT_TRUE(Clip->GetText(text).Ok());
  EXPECT_EQ(text, "slow but honest");
  EXPECT_EQ(owner.RenderRequests(), 1);
  EXPECT_TRUE(Clip->Empty().Ok());
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(Win32ClipboardTest, OwnerThatMissedTheDeadlineIsNotWaitedForAgainWhileItStaysTheOwner) {
  constexpr DWORD kLong = 1500;
  Clip->SetDeadlines(kLong, kShortMs);
  ForeignWindow owner;
  auto putLate = [&](const std::string& text, DWORD blockMs) {
    owner.Block(blockMs);
    const std::uint64_t before = Clip->Generation();
    owner.Put({}, {{CF_TEXT, text + '\0'}});
    WaitForChange(*Clip, before);
    EXPECT_TRUE(Clip->Formats().Text);
  };
  auto timedRead = [&](std::string& text, DWORD& took) {
    const DWORD start = GetTickCount();
    const Status read = Clip->GetText(text);
    took = GetTickCount() - start;
    return read;
  };
  std::string text;
  DWORD took = 0;
  putLate("first", kStuckMs);
  EXPECT_FALSE(timedRead(text, took).Ok());
  owner.Release();
  WaitUntilFree(*Clip);

  // The same owner, a new copy it again does not render: only the short wait.
  putLate("second", kStuckMs);
  const Status second = timedRead(text, took);
  EXPECT_FALSE(second.Ok());
  EXPECT_EQ(second.Description, kNotAnswered);
  EXPECT_LT(took, kLong / 2) << "waited again for an owner that missed its deadline";
  owner.Release();
  WaitUntilFree(*Clip);

  // Another owner takes over: ours is read as usual, and the first one gets the whole
  // wait again with its next copy.
  const std::uint64_t before = Clip->Generation();
  PutText(Other, std::string("someone else", 13));
  WaitForChange(*Clip, before);
  ASSERT_TRUE(Clip->Formats().Text);
  ASSERT_TRUE(Clip->GetText(text).Ok());
  EXPECT_EQ(text, "someone else");
  putLate("third", kLong / 5);
  ASSERT_TRUE(timedRead(text, took).Ok());
  EXPECT_EQ(text, "third");
}

TEST_F(Win32ClipboardTest, ViewerAheadThatDropsTheNewsLosesNoCopyWithoutASequenceNumber) {
  Use(ChangeCounting::ViewerOnly);
  ASSERT_TRUE(Clip->UsesViewer());
  ForeignWindow viewer;
  viewer.JoinViewerChainAndDropTheNews();
  Pump();
  const int droppedAtStart = viewer.DroppedNews();
  // Copy after copy, each taken and emptied as a tick does.
  for (const std::string text : {"first copy", "second copy", "third copy"}) {
    SCOPED_TRACE(text);
    const std::uint64_t before = Clip->Generation();
    ASSERT_TRUE(CopyFromAnotherProcess(text));
    EXPECT_NE(WaitForChange(*Clip, before), before) << "the copy was never heard of";
    ASSERT_TRUE(Clip->Formats().Text);
    std::string got;
    ASSERT_TRUE(Clip->GetText(got).Ok());
    EXPECT_EQ(got, text);
    ASSERT_TRUE(Clip->Empty().Ok());
    EXPECT_EQ(CountClipboardFormats(), 0);
  }
  EXPECT_GT(viewer.DroppedNews(), droppedAtStart) << "the viewer ahead of us never had news to drop";

  // An idle look still opens nothing: it only probes.
  const int opens = Clip->Opens();
  const int probes = Clip->Probes();
  for (int tick = 0; tick < 20; ++tick) {
    const std::uint64_t generation = Clip->Generation();
    EXPECT_FALSE(Clip->Formats().Any());
    EXPECT_EQ(Clip->Generation(), generation);
    Pump();
  }
  EXPECT_EQ(Clip->Opens(), opens);
  EXPECT_GT(Clip->Probes(), probes);
}

TEST_F(Win32ClipboardTest, SecretMarkedBetweenTheLookAndTheReadIsNeverRead) {
  const ChangeCounting countings[] = {ChangeCounting::Automatic, ChangeCounting::ViewerOnly,
                                      ChangeCounting::ViewerAndSequence};
  const UINT ignore = ClipboardMarks::Get().ViewerIgnore;
  for (const ChangeCounting counting : countings) {
    for (const bool sameOwner : {false, true}) {
      SCOPED_TRACE(
          std::string(sameOwner ? "the owner marks its copy late" : "another program copies a secret") +
          ", counting " + std::to_string(static_cast<int>(counting)));
      Use(counting);
      ForeignWindow owner;
      const std::uint64_t before = Clip->Generation();
      owner.Put({{CF_TEXT, std::string("plain", 6)}}, {});
      WaitForChange(*Clip, before);
      const ClipboardFormats looked = Clip->Formats();  // the tick's look
      ASSERT_TRUE(looked.Text);
      ASSERT_FALSE(looked.Secret);

      if (sameOwner) {
        // Added to the copy without emptying it: the owner stays, the text too.
        owner.Do([&owner, ignore] {
          OpenClipboard(owner.Window());
          SetClipboardData(ignore, Global(std::string(1, '\0')));
          CloseClipboard();
        });
      } else {
        ASSERT_TRUE(CopyFromAnotherProcess("pw-Zq7x", "Clipboard Viewer Ignore"));
      }
      std::string text;
      EXPECT_FALSE(Clip->GetText(text).Ok());
      EXPECT_TRUE(text.empty()) << text;

      // Looked at again once heard of: the mark is seen.
      EXPECT_TRUE(Eventually([&] { return Clip->Formats().Secret; }));
    }
  }
}

}  // namespace
}  // namespace capsmith::win32

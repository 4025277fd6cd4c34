#pragma once
// The clipboard through OpenClipboard/GetClipboardData, always closed again. Its changes
// are counted from the notifications the owner window receives, so that a look at an
// unchanged clipboard asks the system nothing. Every open is done by a worker thread and
// waited for up to a deadline (win32_clipboard_worker.h), so that an owner that does not
// answer cannot stop the message loop.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/win32/win32_clipboard_worker.h"

namespace capsmith::win32 {

// How the clipboard's changes are heard of.
enum class ChangeCounting {
  Automatic,          // a format listener where the system has one (Vista and later, Wine),
                      // else the viewer chain
  ViewerOnly,         // the viewer chain alone (as on Windows 95 and NT 4.0)
  ViewerAndSequence,  // the viewer chain, checked against the sequence number (2000, XP)
};

// The formats by which owners mark a copy as not for clipboard monitors or histories.
struct ClipboardMarks {
  UINT Exclude = 0;       // "ExcludeClipboardContentFromMonitorProcessing"
  UINT ViewerIgnore = 0;  // "Clipboard Viewer Ignore"
  UINT History = 0;       // "CanIncludeInClipboardHistory", a DWORD: 0 keeps it out
  static const ClipboardMarks& Get();
};

// What can be learnt of the clipboard without opening it, and so without any wait: its
// owner, how many formats it holds, and which of those we look for are there. Without a
// sequence number this is how a change that no notification told of is found.
struct ClipboardProbe {
  HWND Owner = nullptr;
  int Count = 0;
  unsigned Available = 0;  // one bit per format of interest

  static ClipboardProbe Take();
  bool operator==(const ClipboardProbe& other) const {
    return Owner == other.Owner && Count == other.Count && Available == other.Available;
  }
  bool operator!=(const ClipboardProbe& other) const { return !(*this == other); }
};

class Win32Clipboard : public Clipboard {
 public:
  // How long one call waits for the clipboard's owner (to render a format, or to hear
  // that its copy is emptied away); and, for an owner that once missed it, while it
  // stays the owner: long enough for data that is there, too short to wait for any.
  static constexpr DWORD kAnswerMs = 2000;
  static constexpr DWORD kMissedOwnerMs = 100;

  // owner: the window the clipboard is opened with and the notifications go to (not
  // owned); it must pass its messages to HandleMessage.
  explicit Win32Clipboard(HWND owner, ChangeCounting counting = ChangeCounting::Automatic);
  ~Win32Clipboard() override;

  // Offers nothing while the clipboard cannot be opened; marks as secret a copy whose
  // owner does not hand over its history mark in time (it is then left alone).
  ClipboardFormats Formats() override;
  // Both fail when someone changed the clipboard after the last look that has not been
  // heard of yet: what they would read is not what Formats() described. Both fail, and
  // leave the copy on the clipboard, when its owner does not render it within the
  // deadline; until that read has ended the clipboard stays open for it, and every call
  // fails at once.
  // ReadText's code page form.
  Status GetText(std::string& text) override;
  // CF_UNICODETEXT where the system has it (NT): the ANSI form made from it, its UTF-8
  // form where that differs, and what the ANSI form lacks; CF_TEXT elsewhere.
  Status ReadText(ClipboardText& text) override;
  Status GetBitmap(std::string& packedDib) override;
  // Leaves (and reports success for) a copy made after the last look that has not been
  // heard of yet: nobody has seen it, and the next look takes it. Fails when the old
  // owner does not take the news within the deadline (the empty then ends when it does).
  Status Empty() override;
  std::uint64_t Generation() override;
  // A format listener hears of every change; the viewer chain can be broken by a viewer
  // ahead of us, and is then made up for by looks that cost a tick each. Abandoned work
  // that ends changes the clipboard unheard, too: it is found by looking.
  // A look that could not open the clipboard (another program held it) saw nothing of
  // what may be there, and its holder closing it is no change anyone tells of.
  bool TellsEveryChange() override {
    return Watch_ == Watch::Listener && !LookFailed_ && !Worker_.Busy() && !CatchUp();
  }
  void SetChangeCallback(std::function<void()> changed) override { Changed_ = std::move(changed); }

  // The owner window's WM_CLIPBOARDUPDATE, WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN; true
  // when handled.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool UsesListener() const { return Watch_ == Watch::Listener; }
  bool UsesViewer() const { return Watch_ == Watch::Viewer; }
  // Done by the destructor; also before the process ends without destructors.
  void StopNotifications();
  // How often the clipboard was opened, for tests that idle ticks open nothing.
  int Opens() const { return Opens_; }
  // Opens and sequence number reads: what an idle look must not do.
  int SystemCalls() const { return Opens_ + SequenceReads_; }
  // Probes taken where there is no sequence number (they open nothing).
  int Probes() const { return Probes_; }
  // A call abandoned at its deadline still runs (the system keeps the clipboard open for it).
  bool AbandonedCallRunning() { return Worker_.Busy(); }
  // Other deadlines than kAnswerMs and kMissedOwnerMs, for tests that need not wait long.
  void SetDeadlines(DWORD answerMs, DWORD missedOwnerMs) {
    AnswerMs_ = answerMs;
    MissedOwnerMs_ = missedOwnerMs;
  }

  struct Call;  // one piece of work for the worker, and what it found (the .cpp's own)

 private:
  enum class Watch { None, Listener, Viewer };

  DWORD Sequence();
  // A notification (or a cross-check) says the clipboard may have changed.
  void Notified();
  // The clipboard may have changed in ways nobody told of (abandoned work of ours has
  // ended): counts as a change, and what the counter stands for is the clipboard now.
  void Resync();
  // Hears of abandoned work that has ended; true when it had.
  bool CatchUp();
  // The last look stands for the clipboard as it is now: nothing changed since.
  bool LookedAtNow();
  // A call for work on the open clipboard, with what it must check before it starts.
  std::shared_ptr<Call> NewCall();
  // Runs the call's work on the worker with the clipboard open, and takes over what the
  // counter and cache must know of it when it ended in time.
  ClipboardWorker::Outcome Run(const std::shared_ptr<Call>& call, void (*work)(Call&));
  Status Failed(ClipboardWorker::Outcome outcome, const std::shared_ptr<Call>& call);

  HWND Owner_;  // not owned
  Watch Watch_ = Watch::None;
  std::function<void()> Changed_;
  bool LookFailed_ = false;
  HWND NextViewer_ = nullptr;
  DWORD(WINAPI* SequenceNumber_)() = nullptr;
  BOOL(WINAPI* RemoveListener_)(HWND) = nullptr;
  bool TimedCrossCheck_ = false;
  DWORD LastCrossCheck_ = 0;
  // The sequence number that the counter and the cache account for.
  DWORD Synced_ = 0;
  std::uint64_t Changes_ = 1;
  bool Cached_ = false;
  std::uint64_t CachedGeneration_ = 0;
  ClipboardFormats CachedFormats_;
  // Without a sequence number: what the clipboard looked like when the counter and the
  // cache were last brought up to date.
  bool Probing_ = false;
  ClipboardProbe Seen_;
  // The owner that last let a call of ours run past its deadline.
  HWND MissedOwner_ = nullptr;
  DWORD AnswerMs_ = kAnswerMs;
  DWORD MissedOwnerMs_ = kMissedOwnerMs;
  ClipboardWorker Worker_;
  int Opens_ = 0;
  int SequenceReads_ = 0;
  int Probes_ = 0;
};

// A text in UTF-16 in the forms the core chooses from (ClipboardText): its ANSI form, as
// the system would make it; its UTF-8 form where that differs; the characters the ANSI
// form lacks, each once, as first met.
Status TextFromWide(std::wstring_view wide, std::string& ansi, std::string& utf8,
                    std::vector<char32_t>& lost);
// The UTF-8 form of an ANSI text where that differs (a text beyond ASCII), else empty.
Status Utf8FromAnsi(const std::string& ansi, std::string& utf8);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view wide);

// A packed DIB (header, masks, colour table, rows) of a device or DIB-section bitmap,
// at the bitmap's own depth where that is a DIB depth, else at 32 bits.
Status PackedDibFromBitmap(HBITMAP bitmap, std::string& packedDib);

}  // namespace capsmith::win32

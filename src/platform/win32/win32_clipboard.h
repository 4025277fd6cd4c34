#pragma once
// The clipboard through OpenClipboard/GetClipboardData, always closed again. Its changes
// are counted from the notifications the owner window receives, so that a look at an
// unchanged clipboard asks the system nothing.
#include <windows.h>

#include <string>

#include "platform/clipboard.h"

namespace capsmith::win32 {

// How the clipboard's changes are heard of.
enum class ChangeCounting {
  Automatic,          // a format listener where the system has one (Vista and later, Wine),
                      // else the viewer chain
  ViewerOnly,         // the viewer chain alone (as on Windows 95 and NT 4.0)
  ViewerAndSequence,  // the viewer chain, checked against the sequence number (2000, XP)
};

class Win32Clipboard : public Clipboard {
 public:
  // owner: the window the clipboard is opened with and the notifications go to (not
  // owned); it must pass its messages to HandleMessage.
  explicit Win32Clipboard(HWND owner, ChangeCounting counting = ChangeCounting::Automatic);
  ~Win32Clipboard() override;

  ClipboardFormats Formats() override;
  // Both fail when someone changed the clipboard after the last look, heard of yet or
  // not: what they would read is not what Formats() described.
  Status GetText(std::string& text) override;
  Status GetBitmap(std::string& packedDib) override;
  // Leaves (and reports success for) a copy made after the last look that has not been
  // heard of yet: nobody has seen it, and the next look takes it.
  Status Empty() override;
  std::uint64_t Generation() override;

  // The owner window's WM_CLIPBOARDUPDATE, WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN; true
  // when handled.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool UsesListener() const { return Watch_ == Watch::Listener; }
  bool UsesViewer() const { return Watch_ == Watch::Viewer; }
  // Done by the destructor; also before the process ends without destructors.
  void StopNotifications();
  // How often the clipboard was opened, for tests that idle ticks open nothing.
  int Opens() const { return Opens_; }
  // Every call into the system's clipboard: opens and sequence number reads.
  int SystemCalls() const { return Opens_ + SequenceReads_; }

 private:
  friend class ClipboardScope;
  enum class Watch { None, Listener, Viewer };

  DWORD Sequence();
  // A notification (or a cross-check) says the clipboard may have changed.
  void Notified();
  // While the clipboard is open: true when nobody changed it unheard of since we last
  // looked, so that what is read is what the counter and the cache stand for.
  bool InStep();
  // While the clipboard is still open after our own reads: whatever changed the
  // sequence number since the last look (a format rendered for us) was ours.
  void Stepped();
  // True when the last look (or our own Empty) is as new as the last change heard of.
  bool LookedAtLatest() const { return Cached_ && CachedGeneration_ == Changes_; }

  HWND Owner_;  // not owned
  Watch Watch_ = Watch::None;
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
  int Opens_ = 0;
  int SequenceReads_ = 0;
};

// A packed DIB (header, masks, colour table, rows) of a device or DIB-section bitmap,
// at the bitmap's own depth where that is a DIB depth, else at 32 bits.
Status PackedDibFromBitmap(HBITMAP bitmap, std::string& packedDib);

}  // namespace capsmith::win32

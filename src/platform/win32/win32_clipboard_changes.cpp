// How Win32Clipboard hears of changes. An idle tick must cost the system nothing, so the
// generation is a counter of our own, moved by notifications that arrive through the
// message loop (posted or sent, so they are dispatched before the next WM_TIMER and
// inside the nested loops of message boxes too):
//   - WM_CLIPBOARDUPDATE from AddClipboardFormatListener (Vista and later, Wine): the
//     system posts it to every listener itself, so none is ever lost;
//   - else WM_DRAWCLIPBOARD through the clipboard viewer chain (every 32-bit Windows),
//     which each viewer must pass on to the next.
// Where the system counts changes (GetClipboardSequenceNumber, 2000 and later) the count
// is read only when something happens: on a notification, to tell a real change from our
// own Empty() or from one a look already saw; while the clipboard is open for a read or an
// empty, to find a copy made since the last look whose notification is still queued (a
// tick runs without pumping messages between its look and its Empty()); and, with the
// viewer chain, once a second, because a viewer ahead of us may fail to pass the news on.
// Where there is no sequence number either (Windows 95, NT 4.0), a viewer ahead of us that
// drops the news would stop every capture for good: there each look also takes a probe
// that opens nothing (owner, format count, the formats we look for) and compares it with
// the one of the last look. Since every capture ends in our own empty, any copy after it
// shows in the count; a copy of the same formats by the same owner in place of one we left
// (a secret, an unread copy) is the one change that only the chain can tell.
#include "platform/win32/win32_clipboard.h"

namespace capsmith::win32 {
namespace {

#ifndef WM_CLIPBOARDUPDATE
constexpr UINT WM_CLIPBOARDUPDATE = 0x031D;
#endif

// With the viewer chain: how often the sequence number is checked against the counter.
constexpr DWORD kCrossCheckMs = 1000;

template <typename Function>
Function Load(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Win32Clipboard::Win32Clipboard(HWND owner, ChangeCounting counting) : Owner_(owner) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  ClipboardMarks::Get();  // registered here, before any worker thread looks for them
  if (counting != ChangeCounting::ViewerOnly)
    SequenceNumber_ = Load<DWORD(WINAPI*)()>(user32, "GetClipboardSequenceNumber");
  if (SequenceNumber_) Synced_ = Sequence();
  Probing_ = !SequenceNumber_;
  if (Probing_) Seen_ = ClipboardProbe::Take();
  // No window to notify: the sequence number is read on every look instead.
  if (!Owner_) return;

  if (counting == ChangeCounting::Automatic) {
    auto add = Load<BOOL(WINAPI*)(HWND)>(user32, "AddClipboardFormatListener");
    RemoveListener_ = Load<BOOL(WINAPI*)(HWND)>(user32, "RemoveClipboardFormatListener");
    if (add && RemoveListener_ && add(Owner_)) {
      Watch_ = Watch::Listener;
      return;
    }
    RemoveListener_ = nullptr;
  }
  Watch_ = Watch::Viewer;
  TimedCrossCheck_ = SequenceNumber_ != nullptr;
  LastCrossCheck_ = GetTickCount();
  // Joining the chain sends WM_DRAWCLIPBOARD at once; it changes nothing that matters.
  NextViewer_ = SetClipboardViewer(Owner_);
}

Win32Clipboard::~Win32Clipboard() { StopNotifications(); }

void Win32Clipboard::StopNotifications() {
  if (Watch_ == Watch::Listener) {
    RemoveListener_(Owner_);
  } else if (Watch_ == Watch::Viewer) {
    // Leave the chain whole for the programs after us.
    ChangeClipboardChain(Owner_, NextViewer_);
    NextViewer_ = nullptr;
  }
  Watch_ = Watch::None;
  TimedCrossCheck_ = false;
}

bool Win32Clipboard::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (Watch_ == Watch::Listener && message == WM_CLIPBOARDUPDATE) {
    Notified();
    result = 0;
    return true;
  }
  if (Watch_ != Watch::Viewer) return false;
  if (message == WM_DRAWCLIPBOARD) {
    Notified();
    if (NextViewer_) SendMessageA(NextViewer_, message, wParam, lParam);
    result = 0;
    return true;
  }
  if (message == WM_CHANGECBCHAIN) {
    if (reinterpret_cast<HWND>(wParam) == NextViewer_)
      NextViewer_ = reinterpret_cast<HWND>(lParam);
    else if (NextViewer_)
      SendMessageA(NextViewer_, message, wParam, lParam);
    result = 0;
    return true;
  }
  return false;
}

DWORD Win32Clipboard::Sequence() {
  ++SequenceReads_;
  return SequenceNumber_();
}

void Win32Clipboard::Notified() {
  if (SequenceNumber_) {
    const DWORD now = Sequence();
    // Accounted for already: our own Empty(), or a change that a look saw first.
    if (now == Synced_) return;
    Synced_ = now;
  }
  ++Changes_;
  if (Changed_) Changed_();
}

void Win32Clipboard::Resync() {
  if (SequenceNumber_) Synced_ = Sequence();
  ++Changes_;
  if (Changed_) Changed_();
}

bool Win32Clipboard::CatchUp() {
  if (!Worker_.TakeEnded()) return false;
  Resync();
  return true;
}

ClipboardProbe ClipboardProbe::Take() {
  const ClipboardMarks& marks = ClipboardMarks::Get();
  const UINT formats[] = {CF_TEXT, CF_DIB, CF_BITMAP, marks.Exclude, marks.ViewerIgnore, marks.History};
  ClipboardProbe probe;
  probe.Owner = GetClipboardOwner();
  probe.Count = CountClipboardFormats();
  for (unsigned i = 0; i < sizeof formats / sizeof formats[0]; ++i)
    if (formats[i] && IsClipboardFormatAvailable(formats[i])) probe.Available |= 1u << i;
  return probe;
}

std::uint64_t Win32Clipboard::Generation() {
  CatchUp();
  if (SequenceNumber_ && Watch_ == Watch::None) {
    Notified();
  } else if (TimedCrossCheck_ && GetTickCount() - LastCrossCheck_ >= kCrossCheckMs) {
    LastCrossCheck_ = GetTickCount();
    Notified();
  } else if (Probing_) {
    ++Probes_;
    const ClipboardProbe now = ClipboardProbe::Take();
    if (now != Seen_) {
      Seen_ = now;
      Notified();
    }
  }
  return Changes_;
}

}  // namespace capsmith::win32

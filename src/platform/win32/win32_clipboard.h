#pragma once
// The clipboard through OpenClipboard/GetClipboardData, always closed again.
#include <windows.h>

#include <string>

#include "platform/clipboard.h"

namespace capsmith::win32 {

// How the clipboard's changes are counted.
enum class ChangeCounting {
  Automatic,   // GetClipboardSequenceNumber where the system has it, else a viewer
  ViewerOnly,  // always the clipboard viewer chain (as on Windows 95 and NT 4.0)
};

class Win32Clipboard : public Clipboard {
 public:
  // owner: the window the clipboard is opened with (not owned); it must pass its
  // messages to HandleMessage for the viewer chain.
  explicit Win32Clipboard(HWND owner, ChangeCounting counting = ChangeCounting::Automatic);
  ~Win32Clipboard() override;

  ClipboardFormats Formats() override;
  Status GetText(std::string& text) override;
  Status GetBitmap(std::string& packedDib) override;
  Status Empty() override;
  std::uint64_t Generation() override;

  // The owner window's WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN; true when handled.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool UsesViewer() const { return Viewing_; }
  // Done by the destructor; also before the process ends without destructors.
  void LeaveViewerChain();
  // How often the clipboard was opened, for tests that idle ticks open nothing.
  int Opens() const { return Opens_; }

 private:
  friend class ClipboardScope;
  HWND Owner_;  // not owned
  bool Viewing_ = false;
  HWND NextViewer_ = nullptr;
  DWORD(WINAPI* SequenceNumber_)() = nullptr;
  std::uint64_t Changes_ = 1;
  bool Cached_ = false;
  std::uint64_t CachedGeneration_ = 0;
  ClipboardFormats CachedFormats_;
  int Opens_ = 0;
};

// A packed DIB (header, masks, colour table, rows) of a device or DIB-section bitmap,
// at the bitmap's own depth where that is a DIB depth, else at 32 bits.
Status PackedDibFromBitmap(HBITMAP bitmap, std::string& packedDib);

}  // namespace capsmith::win32

// Reading and emptying the clipboard; how its changes are heard of is in
// win32_clipboard_changes.cpp.
#include "platform/win32/win32_clipboard.h"

#include <cstring>
#include <vector>

#include "platform/win32/win32_error.h"

namespace capsmith::win32 {

// OpenClipboard with a short bounded retry (another program may hold it for a moment),
// and CloseClipboard on every path.
class ClipboardScope {
 public:
  explicit ClipboardScope(Win32Clipboard& clip) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt) Sleep(10);
      ++clip.Opens_;
      if (OpenClipboard(clip.Owner_)) {
        Open_ = true;
        return;
      }
    }
    Failure_ = LastErrorStatus();
  }
  ClipboardScope(const ClipboardScope&) = delete;
  ClipboardScope& operator=(const ClipboardScope&) = delete;
  ~ClipboardScope() {
    if (Open_) CloseClipboard();
  }
  bool Open() const { return Open_; }
  const Status& Failure() const { return Failure_; }

 private:
  bool Open_ = false;
  Status Failure_;
};

namespace {

// A locked global memory block, unlocked on every path.
class GlobalView {
 public:
  explicit GlobalView(HANDLE h) : H_(h), Data_(h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
    if (Data_) Size_ = GlobalSize(h);
  }
  GlobalView(const GlobalView&) = delete;
  GlobalView& operator=(const GlobalView&) = delete;
  ~GlobalView() {
    if (Data_) GlobalUnlock(H_);
  }
  const char* Data() const { return Data_; }
  std::size_t Size() const { return Size_; }

 private:
  HANDLE H_;
  const char* Data_;
  std::size_t Size_ = 0;
};

class ScreenDc {
 public:
  ScreenDc() : Dc_(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (Dc_) ReleaseDC(nullptr, Dc_);
  }
  HDC Get() const { return Dc_; }

 private:
  HDC Dc_;
};

UINT RegisteredFormat(const char* name) { return RegisterClipboardFormatA(name); }

bool IsTextOrPicture(UINT format) {
  switch (format) {
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_UNICODETEXT:
    case CF_LOCALE:
    case CF_BITMAP:
    case CF_DIB:
    case 17 /* CF_DIBV5 */:
    case CF_PALETTE:
      return true;
    default:
      return false;
  }
}

Status ChangedUnseen() {
  return Status::Failure(ERROR_BUSY, "The clipboard changed after it was looked at.");
}

}  // namespace

ClipboardFormats Win32Clipboard::Formats() {
  const std::uint64_t generation = Generation();
  if (Cached_ && generation == CachedGeneration_) return CachedFormats_;

  ClipboardFormats formats;
  ClipboardScope scope(*this);
  // Held open by someone else: nothing can be looked at this time; ask again next time.
  if (!scope.Open()) return formats;

  static const UINT kExclude = RegisteredFormat("ExcludeClipboardContentFromMonitorProcessing");
  static const UINT kViewerIgnore = RegisteredFormat("Clipboard Viewer Ignore");
  static const UINT kHistory = RegisteredFormat("CanIncludeInClipboardHistory");
  bool history = false;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (format == CF_TEXT)
      formats.Text = true;
    else if (format == CF_DIB || format == CF_BITMAP)
      formats.Bitmap = true;
    else if (format == kExclude || format == kViewerIgnore)
      formats.Secret = true;
    else if (format == kHistory)
      history = true;
    else if (!IsTextOrPicture(format))
      formats.Other = true;
  }
  if (history) {
    // The owner says "keep it out of histories" with a DWORD 0.
    GlobalView view(GetClipboardData(kHistory));
    if (view.Data() && view.Size() >= sizeof(DWORD)) {
      DWORD allowed = 1;
      std::memcpy(&allowed, view.Data(), sizeof allowed);
      if (allowed == 0) formats.Secret = true;
    }
  }
  Stepped();  // the cache stands for the clipboard as it is now
  Cached_ = true;
  CachedGeneration_ = generation;
  CachedFormats_ = formats;
  return formats;
}

Status Win32Clipboard::GetText(std::string& text) {
  text.clear();
  ClipboardScope scope(*this);
  if (!scope.Open()) return scope.Failure();
  if (!InStep() || !LookedAtLatest()) return ChangedUnseen();
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return LastErrorStatus();
  GlobalView view(data);
  if (!view.Data()) return LastErrorStatus();
  // Up to the terminating NUL, and never past the block.
  const void* end = std::memchr(view.Data(), '\0', view.Size());
  const std::size_t length =
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - view.Data()) : view.Size();
  text.assign(view.Data(), length);
  Stepped();
  return Status::Success();
}

Status Win32Clipboard::GetBitmap(std::string& packedDib) {
  packedDib.clear();
  ClipboardScope scope(*this);
  if (!scope.Open()) return scope.Failure();
  if (!InStep() || !LookedAtLatest()) return ChangedUnseen();
  if (IsClipboardFormatAvailable(CF_DIB)) {
    if (HANDLE data = GetClipboardData(CF_DIB)) {
      GlobalView view(data);
      if (view.Data()) {
        packedDib.assign(view.Data(), view.Size());  // the core checks every size in it
        Stepped();
        return Status::Success();
      }
    }
  }
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (!bitmap) return LastErrorStatus();
  Status converted = PackedDibFromBitmap(bitmap, packedDib);
  Stepped();
  return converted;
}

Status Win32Clipboard::Empty() {
  ClipboardScope scope(*this);
  if (!scope.Open()) return scope.Failure();
  // A copy made since the last look that no notification has told of yet: not ours to
  // remove unseen.
  if (!InStep()) return Status::Success();
  if (!EmptyClipboard()) return LastErrorStatus();
  // Our own change counts at once and is known: the clipboard is empty. Its notification,
  // which comes later, finds the sequence number accounted for and changes nothing.
  ++Changes_;
  Cached_ = true;
  CachedGeneration_ = Changes_;
  CachedFormats_ = ClipboardFormats{};
  Stepped();
  return Status::Success();
}

Status PackedDibFromBitmap(HBITMAP bitmap, std::string& packedDib) {
  packedDib.clear();
  BITMAP info{};
  if (!GetObjectA(bitmap, sizeof info, &info)) return LastErrorStatus();
  WORD bits = static_cast<WORD>(info.bmBitsPixel * info.bmPlanes);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) bits = 32;
  const DWORD colours = bits <= 8 ? (1u << bits) : 0;

  // Header and colour table first, the rows after them, as one packed DIB.
  const std::size_t headerBytes = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  std::vector<char> header(headerBytes + 3 * sizeof(DWORD), 0);
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = info.bmWidth;
  bih->biHeight = info.bmHeight;
  bih->biPlanes = 1;
  bih->biBitCount = bits;
  bih->biCompression = BI_RGB;
  bih->biClrUsed = colours;

  const std::size_t stride = ((static_cast<std::size_t>(info.bmWidth) * bits + 31) / 32) * 4;
  const std::size_t rowBytes = stride * static_cast<std::size_t>(info.bmHeight);
  std::vector<char> rows(rowBytes);
  ScreenDc screen;
  if (!screen.Get()) return LastErrorStatus();
  if (GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(info.bmHeight), rows.data(),
                reinterpret_cast<BITMAPINFO*>(bih), DIB_RGB_COLORS) == 0)
    return LastErrorStatus();
  // GetDIBits may fill biSizeImage and keep biCompression BI_RGB; the header stays 40 bytes.
  bih->biCompression = BI_RGB;
  bih->biClrUsed = colours;
  packedDib.assign(header.data(), headerBytes);
  packedDib.append(rows.data(), rows.size());
  return Status::Success();
}

}  // namespace capsmith::win32

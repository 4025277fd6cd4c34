// Reading and emptying the clipboard; how its changes are heard of is in
// win32_clipboard_changes.cpp.
#include "platform/win32/win32_clipboard.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/win32/win32_error.h"

namespace capsmith::win32 {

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

Status ChangedUnseen() { return Status::Failure(ERROR_BUSY, "the clipboard changed after it was looked at"); }

Status NotAnswered() { return Status::Failure(ERROR_TIMEOUT, "the clipboard's owner did not answer"); }

}  // namespace

const ClipboardMarks& ClipboardMarks::Get() {
  static const ClipboardMarks kMarks = [] {
    ClipboardMarks marks;
    marks.Exclude = RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing");
    marks.ViewerIgnore = RegisterClipboardFormatA("Clipboard Viewer Ignore");
    marks.History = RegisterClipboardFormatA("CanIncludeInClipboardHistory");
    return marks;
  }();
  return kMarks;
}

// One piece of work on the worker thread with the clipboard open. What it needs is copied
// in before it starts and what it finds is written here; the caller reads that only when
// the work ended in time (the thread's end orders the writes before the reads), and drops
// it otherwise.
struct Win32Clipboard::Call {
  // In: the window to open with, and what the last look stood for.
  HWND Owner = nullptr;
  DWORD(WINAPI* SequenceNumber)() = nullptr;
  DWORD Synced = 0;
  bool Probing = false;
  ClipboardProbe Seen;

  // Out.
  int Opens = 0;
  int SequenceReads = 0;
  Status Result = Status::Failure(ERROR_GEN_FAILURE, "the clipboard could not be read");
  // The clipboard as our own work left it, for the counter to stand for (Adopt).
  bool Adopt = false;
  DWORD SequenceAfter = 0;
  ClipboardProbe After;
  std::string Bytes;
  // A text's other forms (ClipboardText).
  std::string Utf8;
  std::vector<char32_t> Lost;
  ClipboardFormats Formats;
  bool Emptied = false;

  // True when nobody changed the clipboard since the look the call was made for.
  bool InStep() {
    if (SequenceNumber) {
      ++SequenceReads;
      return SequenceNumber() == Synced;
    }
    return !Probing || ClipboardProbe::Take() == Seen;
  }
  // Still open after our own work: whatever changed since the look (a format rendered for
  // us, our empty) was ours.
  void Stepped() {
    if (SequenceNumber) {
      ++SequenceReads;
      SequenceAfter = SequenceNumber();
    }
    if (Probing) After = ClipboardProbe::Take();
    Adopt = true;
  }
};

namespace {

using Call = Win32Clipboard::Call;

// OpenClipboard with a short bounded retry (another program may hold it for a moment),
// the work, and CloseClipboard on every path; on the worker thread.
void OnOpenClipboard(Call& call, void (*work)(Call&)) {
  bool open = false;
  for (int attempt = 0; attempt < 3 && !open; ++attempt) {
    if (attempt) Sleep(10);
    ++call.Opens;
    open = OpenClipboard(call.Owner) != FALSE;
  }
  if (!open) {
    call.Result = LastErrorStatus();
    return;
  }
  try {
    work(call);
  } catch (const std::bad_alloc&) {
    call.Result = Status::Failure(ERROR_NOT_ENOUGH_MEMORY, "not enough memory for what the clipboard holds");
  } catch (...) {
    call.Result = Status::Failure(ERROR_GEN_FAILURE, "the clipboard could not be read");
  }
  CloseClipboard();
}

void LookAtFormats(Call& call) {
  const ClipboardMarks& marks = ClipboardMarks::Get();
  ClipboardFormats& formats = call.Formats;
  bool history = false;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (format == CF_TEXT || format == CF_UNICODETEXT)
      formats.Text = true;
    else if (format == CF_DIB || format == CF_BITMAP)
      formats.Bitmap = true;
    else if (format == marks.Exclude || format == marks.ViewerIgnore)
      formats.Secret = true;
    else if (format == marks.History)
      history = true;
    else if (!IsTextOrPicture(format))
      formats.Other = true;
  }
  if (history) {
    // The owner says "keep it out of histories" with a DWORD 0 (which it may render late).
    GlobalView view(GetClipboardData(marks.History));
    if (view.Data() && view.Size() >= sizeof(DWORD)) {
      DWORD allowed = 1;
      std::memcpy(&allowed, view.Data(), sizeof allowed);
      if (allowed == 0) formats.Secret = true;
    }
  }
  call.Stepped();  // the look stands for the clipboard as it is now
  call.Result = Status::Success();
}

void ReadTextOpen(Call& call) {
  if (!call.InStep()) {
    call.Result = ChangedUnseen();
    return;
  }
  // The text in Unicode where the system has it (NT; it makes it from an ANSI text too):
  // the code page's form is made from it, and what that lacks is known.
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      GlobalView view(data);
      if (view.Data()) {
        const auto* wide = reinterpret_cast<const wchar_t*>(view.Data());
        const std::size_t units = view.Size() / sizeof(wchar_t);
        // Up to the terminating NUL, and never past the block.
        std::size_t length = 0;
        while (length < units && wide[length] != L'\0') ++length;
        call.Result = TextFromWide(std::wstring_view(wide, length), call.Bytes, call.Utf8, call.Lost);
        call.Stepped();
        return;
      }
    }
  }
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) {
    call.Result = LastErrorStatus();
    return;
  }
  GlobalView view(data);
  if (!view.Data()) {
    call.Result = LastErrorStatus();
    return;
  }
  // Up to the terminating NUL, and never past the block.
  const void* end = std::memchr(view.Data(), '\0', view.Size());
  const std::size_t length =
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - view.Data()) : view.Size();
  call.Bytes.assign(view.Data(), length);
  call.Result = Utf8FromAnsi(call.Bytes, call.Utf8);
  call.Stepped();
}

void ReadBitmap(Call& call) {
  if (!call.InStep()) {
    call.Result = ChangedUnseen();
    return;
  }
  if (IsClipboardFormatAvailable(CF_DIB)) {
    if (HANDLE data = GetClipboardData(CF_DIB)) {
      GlobalView view(data);
      if (view.Data()) {
        call.Bytes.assign(view.Data(), view.Size());  // the core checks every size in it
        call.Stepped();
        call.Result = Status::Success();
        return;
      }
    }
  }
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (!bitmap) {
    call.Result = LastErrorStatus();
    return;
  }
  call.Result = PackedDibFromBitmap(bitmap, call.Bytes);
  call.Stepped();
}

void EmptyIt(Call& call) {
  // A copy made since the last look that no notification has told of yet: not ours to
  // remove unseen.
  if (!call.InStep()) {
    call.Result = Status::Success();
    return;
  }
  if (!EmptyClipboard()) {
    call.Result = LastErrorStatus();
    return;
  }
  call.Emptied = true;
  call.Stepped();
  call.Result = Status::Success();
}

}  // namespace

std::shared_ptr<Win32Clipboard::Call> Win32Clipboard::NewCall() {
  auto call = std::make_shared<Call>();
  call->Owner = Owner_;
  call->SequenceNumber = SequenceNumber_;
  call->Synced = Synced_;
  call->Probing = Probing_;
  call->Seen = Seen_;
  return call;
}

ClipboardWorker::Outcome Win32Clipboard::Run(const std::shared_ptr<Call>& call, void (*work)(Call&)) {
  const HWND owner = GetClipboardOwner();
  if (owner != MissedOwner_) MissedOwner_ = nullptr;
  const DWORD deadline = owner && owner == MissedOwner_ ? MissedOwnerMs_ : AnswerMs_;
  std::shared_ptr<Call> shared = call;  // kept alive by the worker if it is abandoned
  const ClipboardWorker::Outcome outcome =
      Worker_.Run([shared, work] { OnOpenClipboard(*shared, work); }, deadline);
  if (outcome == ClipboardWorker::Outcome::Late) MissedOwner_ = owner;
  if (outcome != ClipboardWorker::Outcome::Done) return outcome;
  Opens_ += call->Opens;
  SequenceReads_ += call->SequenceReads;
  if (call->Adopt) {
    if (SequenceNumber_) Synced_ = call->SequenceAfter;
    if (Probing_) Seen_ = call->After;
  }
  return outcome;
}

Status Win32Clipboard::Failed(ClipboardWorker::Outcome outcome, const std::shared_ptr<Call>& call) {
  switch (outcome) {
    case ClipboardWorker::Outcome::Done:
      return call->Result;
    case ClipboardWorker::Outcome::NoThread:
      return LastErrorStatus();
    case ClipboardWorker::Outcome::Late:
    case ClipboardWorker::Outcome::Busy:
      break;
  }
  // Busy: a call of ours that its owner has not answered still holds the clipboard open.
  return NotAnswered();
}

ClipboardFormats Win32Clipboard::Formats() {
  const std::uint64_t generation = Generation();
  if (Cached_ && generation == CachedGeneration_) return CachedFormats_;

  const std::shared_ptr<Call> call = NewCall();
  const ClipboardWorker::Outcome outcome = Run(call, LookAtFormats);
  if (outcome == ClipboardWorker::Outcome::Late) {
    // Stuck on the history mark: unknown whether it is a secret, so it is taken for one
    // and left alone; looked at again once the owner has answered.
    ClipboardFormats unknown;
    unknown.Secret = true;
    return unknown;
  }
  // Held open by someone else (or by our own read its owner has not answered): nothing
  // can be looked at this time; ask again next time.
  LookFailed_ = outcome != ClipboardWorker::Outcome::Done || !call->Result.Ok();
  if (LookFailed_) return {};
  Cached_ = true;
  CachedGeneration_ = generation;
  CachedFormats_ = call->Formats;
  return CachedFormats_;
}

bool Win32Clipboard::LookedAtNow() {
  if (CatchUp()) return false;
  const std::uint64_t generation = Generation();
  return Cached_ && CachedGeneration_ == generation;
}

Status Win32Clipboard::GetText(std::string& text) {
  ClipboardText read;
  const Status status = ReadText(read);
  text.swap(read.Bytes);
  return status;
}

Status Win32Clipboard::ReadText(ClipboardText& text) {
  text = ClipboardText{};
  if (!LookedAtNow()) return ChangedUnseen();
  const std::shared_ptr<Call> call = NewCall();
  const ClipboardWorker::Outcome outcome = Run(call, ReadTextOpen);
  if (outcome != ClipboardWorker::Outcome::Done) return Failed(outcome, call);
  if (call->Result.Ok()) {
    text.Bytes.swap(call->Bytes);
    text.Utf8.swap(call->Utf8);
    text.Lost.swap(call->Lost);
  }
  return call->Result;
}

Status Win32Clipboard::GetBitmap(std::string& packedDib) {
  packedDib.clear();
  if (!LookedAtNow()) return ChangedUnseen();
  const std::shared_ptr<Call> call = NewCall();
  const ClipboardWorker::Outcome outcome = Run(call, ReadBitmap);
  if (outcome != ClipboardWorker::Outcome::Done) return Failed(outcome, call);
  if (call->Result.Ok()) packedDib.swap(call->Bytes);
  return call->Result;
}

Status Win32Clipboard::Empty() {
  // Abandoned work that has just ended may have changed the clipboard: not emptied unseen.
  if (CatchUp()) return Status::Success();
  const std::shared_ptr<Call> call = NewCall();
  const ClipboardWorker::Outcome outcome = Run(call, EmptyIt);
  if (outcome != ClipboardWorker::Outcome::Done) return Failed(outcome, call);
  if (!call->Result.Ok() || !call->Emptied) return call->Result;
  // Our own change counts at once and is known: the clipboard is empty. Its notification,
  // which comes later, finds the sequence number accounted for and changes nothing.
  ++Changes_;
  Cached_ = true;
  CachedGeneration_ = Changes_;
  CachedFormats_ = ClipboardFormats{};
  MissedOwner_ = nullptr;  // the owner now is this program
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

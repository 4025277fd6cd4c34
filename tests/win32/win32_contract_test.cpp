// The Windows program's platform held to the contracts of the platform interfaces, under
// Wine: the Win32 file system in a directory of its own, the Win32 clipboard with a window
// of this program as the other program, the timers and the windows of the form tables.
#include <windows.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "contract/contract_support.h"
#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_window_system.h"
#include "win32_clipboard_test_support.h"

namespace capsmith::contract {

// Adapts the Win32 file system, clipboard, timers, windows and message boxes to the contract
// headers, which are included last, after the Implementations aliases. A constructor sets up real
// system objects, Ready tells whether the set-up can be used, and one accessor hands out the
// interface under test. The other methods mostly go straight to Win32, so what the backend did is
// arranged and checked without the backend's own code. Messages are handled on this thread only
// when something pumps them: Settle, Pass or a modal loop. The clipboard and message box adapters
// keep process-wide state, so only one of each can be in use at a time.
class Win32Files {
 public:
  static const char* Name() { return "Win32"; }
  Win32Files() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The count and the process id keep directories apart: the third object of process 120 gets a
    // name ending in 120-3.
    static int serial = 0;
    Dir_ = std::string(temp) + "capsmith-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial);
    // This also fails when the name already exists. Clearing Dir_ makes Ready false and keeps the
    // destructor from removing a directory this object did not make.
    if (!CreateDirectoryA(Dir_.c_str(), nullptr)) Dir_.clear();
  }
  ~Win32Files() {
    if (!Dir_.empty()) Remove(Dir_);
  }
  bool Ready() const { return !Dir_.empty(); }
  FileSystem& Files() { return Files_; }
  std::string Path(const std::string& name) const { return Dir_ + "\\" + name; }
  std::string MissingDirectoryPath() const { return Path("no such dir\\file.ini"); }
  // An existing file is emptied first. A failed open is silent, so it shows only in a later Read.
  void Put(const std::string& path, const std::string& bytes) {
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
  }
  std::optional<std::string> Read(const std::string& path) const {
    // Sharing for writing lets this open succeed while another handle still has the file open for
    // writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    // At the end of the file ReadFile succeeds with a count of zero, which ends the loop. An empty
    // file therefore gives an empty string, not nullopt.
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return bytes;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((Dir_ + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = data.cFileName;
      if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
  }
  void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }
  void MakeDirectory(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
  // The ANSI calls take MAX_PATH characters in all, the final NUL included.
  std::size_t LongestName() const {
    // One character goes to the NUL and one to the backslash: a Dir_ of 40 characters leaves 260 -
    // 1 - 41 = 218. The cap of 255 is the limit for a single file name.
    const std::size_t room = MAX_PATH - 1 - (Dir_.size() + 1);
    return room < 255 ? room : 255;
  }
  bool FailWritesPartWay(bool) { return false; }

 private:
  // Works depth first, because RemoveDirectoryA takes only an empty directory.
  static void Remove(const std::string& dir) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "\\" + name;
        // DeleteFileA refuses a read-only file, such as one MakeReadOnly has marked.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(path);
        else
          DeleteFileA(path.c_str());
      } while (FindNextFileA(find, &data));
      // The search handle must be closed before the directory is removed, since an open search
      // keeps it in use.
      FindClose(find);
    }
    RemoveDirectoryA(dir.c_str());
  }

  std::string Dir_;
  win32::Win32FileSystem Files_;
};

// The clipboard under test and "another program" are two windows of this process; the
// other one copies without letting the messages of the first be handled, as a copy made
// during a tick arrives.
class Win32Clip {
 public:
  static const char* Name() { return "Win32"; }
  Win32Clip() {
    using namespace win32::cliptest;
    Owner_ = MakeWindow("capsmith under test");
    Other_ = MakeWindow("another program");
    // Any failure here leaves Clip_ null, which is what Ready reports. Opening for Other_ makes
    // that window the owner once the clipboard is emptied, so the clipboard under test starts on
    // empty contents that are not its own.
    if (!Owner_ || !Other_ || !OpenClipboard(Other_)) return;
    EmptyClipboard();
    CloseClipboard();
    Clip_ = std::make_unique<win32::Win32Clipboard>(Owner_);
    NotifiedClip = Clip_.get();
    Pump();
  }
  ~Win32Clip() {
    // The shared pointer is cleared before the object it names is destroyed, and the windows go
    // last because Clip_ was built on Owner_.
    win32::cliptest::NotifiedClip = nullptr;
    Clip_.reset();
    if (Owner_) DestroyWindow(Owner_);
    if (Other_) DestroyWindow(Other_);
  }
  bool Ready() const { return Clip_ != nullptr; }
  Clipboard& Clip() { return *Clip_; }
  // CF_TEXT data ends with a NUL, so it is added to the bytes: "ab" is put as three.
  void PutText(const std::string& text) { Put(CF_TEXT, text + '\0'); }
  void PutPicture(const std::string& packedDib) { Put(CF_DIB, packedDib); }
  void PutOther() { Put(RegisterClipboardFormatA("Capsmith Contract Other"), "something else"); }
  // Put does not pump, so messages posted because of a copy wait in the queue until this runs.
  void Settle() {
    Sleep(5);
    win32::cliptest::Pump();
  }
  std::optional<std::string> TextSeenByOthers() {
    if (!OpenClipboard(Other_)) return std::nullopt;
    std::optional<std::string> text;
    // No text gives nullopt, unlike an empty text. The handle stays the clipboard's, so the text
    // is copied while locked and the handle is never freed here.
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }
  bool EmptyForOthers() {
    if (!OpenClipboard(Other_)) return false;
    const bool empty = CountClipboardFormats() == 0;
    CloseClipboard();
    return empty;
  }

 private:
  void Put(UINT format, const std::string& bytes) {
    if (!OpenClipboard(Other_)) return;
    EmptyClipboard();
    // Once this succeeds the system owns the memory, so it must not be freed here.
    SetClipboardData(format, win32::cliptest::Global(bytes));
    CloseClipboard();
  }

  HWND Owner_ = nullptr;
  HWND Other_ = nullptr;
  std::unique_ptr<win32::Win32Clipboard> Clip_;
};

// As the program makes them: after the windows they live on.
class Win32Clock {
 public:
  static const char* Name() { return "Win32"; }
  Win32Clock() : Windows_(GetModuleHandleA(nullptr), Events_) {
    Windows_.Load(FormId::startfrm);
    Windows_.Load(FormId::Form2);
    Clock_ = std::make_unique<win32::Win32Timers>(Windows_);
  }
  // The timers go before the windows they were made on.
  ~Win32Clock() { Clock_.reset(); }
  bool Ready() const { return Windows_.Window(FormId::startfrm) && Windows_.Window(FormId::Form2); }
  Timers& Clock() { return *Clock_; }
  void Connect(Events* program) { Events_.Connect(program); }
  void Pass(int ms) {
    // Unsigned subtraction survives the tick count wrapping: from 0xFFFFFFF0 to 0x10 gives 32. A
    // negative ms would become a huge wait.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ms)) {
      // Wakes on new messages or after 20 ms, so timer messages are dispatched promptly and the
      // deadline is checked even when nothing arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      win32::cliptest::Pump();
    }
  }

 private:
  // Declared before Windows_, whose constructor is given it; members are built in this order and
  // destroyed in reverse.
  EventTarget Events_;
  win32::Win32WindowSystem Windows_;
  std::unique_ptr<win32::Win32Timers> Clock_;
};

// The windows as the program builds them, each control found among the form's child
// windows by its table name.
class Win32Windows {
 public:
  static const char* Name() { return "Win32"; }
  Win32Windows() : Windows_(GetModuleHandleA(nullptr), Events_) {
    Windows_.Load(FormId::startfrm);
    for (TimerId timer : kAllTimers) Windows_.Load(TimerForm(timer));
  }
  bool Ready() const { return Windows_.Window(FormId::startfrm) != nullptr; }
  WindowSystem& Windows() { return Windows_; }
  bool Visible(FormId form) {
    HWND hwnd = Windows_.Window(form);
    return hwnd && IsWindowVisible(hwnd);
  }
  std::string Title(FormId form) {
    // A missing form and an untitled one both give an empty string, and a title is cut at 255
    // characters.
    char title[256] = {};
    if (HWND hwnd = Windows_.Window(form)) GetWindowTextA(hwnd, title, sizeof title);
    return title;
  }
  bool HasControl(FormId form, const std::string& name) { return Windows_.Control(form, name) != nullptr; }
  std::optional<PixelRect> Placement(FormId form, const std::string& name) {
    HWND control = Windows_.Control(form, name);
    if (!control) return std::nullopt;
    RECT r{};
    GetWindowRect(control, &r);
    // Treats the rectangle as two points and moves both from screen to client coordinates. With
    // the client area at (100, 200), a control from (110, 220) to (160, 240) becomes left 10, top
    // 20, width 50, height 20.
    MapWindowPoints(nullptr, Windows_.Window(form), reinterpret_cast<POINT*>(&r), 2);
    return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  double Dpi() const { return Windows_.DpiX(); }
  std::optional<PixelPoint> Position(FormId form) {
    HWND hwnd = Windows_.Window(form);
    if (!hwnd) return std::nullopt;
    RECT r{};
    GetWindowRect(hwnd, &r);
    return PixelPoint{r.left, r.top};
  }
  void Click(FormId form, const std::string& name) {
    // SendMessageA returns only after the click has been handled. A missing control is passed over
    // silently.
    if (HWND control = Windows_.Control(form, name)) SendMessageA(control, BM_CLICK, 0, 0);
  }
  std::string NonAscii() const { return "caf\xE9 \x80 \xA3"; }
  void Settle() {
    Sleep(5);
    win32::cliptest::Pump();
  }

 private:
  EventTarget Events_;  // connected to nothing: clicks are seen on the windows themselves
  win32::Win32WindowSystem Windows_;
};

// The system's own message boxes, answered from a timer of this thread, which their modal
// loop runs: the box is found among the thread's windows, read, and answered as a user
// would, with a click or the Escape key.
class Win32Boxes {
 public:
  static const char* Name() { return "Win32"; }
  Win32Boxes() : Boxes_([] { return static_cast<HWND>(nullptr); }) {}
  ~Win32Boxes() { Stop(); }
  bool Ready() const { return true; }
  MessageBoxes& Boxes() { return Boxes_; }
  void AnswerNext(Press press) {
    // With a null window each SetTimer makes a new timer, so the old one must be killed before its
    // id is overwritten. Call this before the box opens, because the box then holds the thread in
    // its modal loop.
    Stop();
    Pending = press;
    Shown = {};
    Timer = SetTimer(nullptr, 0, 20, Look);
  }
  ShownBox LastShown() const { return Shown; }

 private:
  // Static because the timer and its callback carry no pointer to an object.
  static inline Press Pending = Press::Ok;
  static inline ShownBox Shown;
  static inline UINT_PTR Timer = 0;

  static void Stop() {
    if (Timer) KillTimer(nullptr, Timer);
    Timer = 0;
  }
  static BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    // "#32770" is the system's dialog class. TRUE continues the enumeration, and FALSE ends it at
    // the first visible match.
    if (std::string(cls) != "#32770" || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  static BOOL CALLBACK ReadText(HWND child, LPARAM text) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) return TRUE;
    const int length = GetWindowTextLengthA(child);
    // The extra character is room for the NUL; resizing to the count actually copied drops it
    // again.
    std::string part(static_cast<std::size_t>(length) + 1, '\0');
    part.resize(static_cast<std::size_t>(GetWindowTextA(child, part.data(), length + 1)));
    *reinterpret_cast<std::string*>(text) += part;
    return TRUE;
  }
  static void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    // No box is up yet, so the timer keeps running and looks again in about 20 ms.
    if (!box) return;
    // Stopped before answering, so messages handled during the click cannot bring a second answer.
    Stop();
    Shown.Shown = true;
    char title[256] = {};
    GetWindowTextA(box, title, sizeof title);
    Shown.Title = title;
    EnumChildWindows(box, ReadText, reinterpret_cast<LPARAM>(&Shown.Text));
    // Buttons are listed in this fixed order, whatever their order on screen.
    for (int code : {IDOK, IDYES, IDNO, IDCANCEL}) {
      HWND button = GetDlgItem(box, code);
      // The system's button ids are the answer codes.
      if (button && IsWindowVisible(button)) Shown.Buttons.push_back(static_cast<MsgAnswer>(code));
    }
    int id = 0;
    switch (Pending) {
      case Press::Ok:
        id = IDOK;
        break;
      case Press::Yes:
        id = IDYES;
        break;
      case Press::No:
        id = IDNO;
        break;
      case Press::Cancel:
        id = IDCANCEL;
        break;
      case Press::Escape: {
        // To the control with the focus, where the box's own keyboard handling reads it.
        HWND focus = GetFocus();
        HWND to = focus && IsChild(box, focus) ? focus : box;
        // Posted rather than sent, because a dialog's keyboard handling works on messages taken
        // from the queue.
        PostMessageA(to, WM_KEYDOWN, VK_ESCAPE, 1);
        // Bits 30 and 31 mark a key that was down and is now released, with a repeat count of 1.
        PostMessageA(to, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        return;
      }
    }
    // The Press must name a button the box has; otherwise nothing is clicked.
    if (HWND button = GetDlgItem(box, id)) SendMessageA(button, BM_CLICK, 0, 0);
  }

  win32::Win32MessageBoxes Boxes_;
};

}  // namespace capsmith::contract

using FileSystemImplementations = capsmith::contract::Implementations<capsmith::contract::Win32Files>;
using ClipboardImplementations = capsmith::contract::Implementations<capsmith::contract::Win32Clip>;
using TimersImplementations = capsmith::contract::Implementations<capsmith::contract::Win32Clock>;
using WindowSystemImplementations = capsmith::contract::Implementations<capsmith::contract::Win32Windows>;
using MessageBoxImplementations = capsmith::contract::Implementations<capsmith::contract::Win32Boxes>;
#include "contract/clipboard_contract.h"
#include "contract/file_system_contract.h"
#include "contract/message_box_contract.h"
#include "contract/timers_contract.h"
#include "contract/window_system_contract.h"

#pragma once
// What the Win32 clipboard tests share: windows of their own (one for the clipboard under
// test, one for "another program"), putting data as another owner, another process that
// copies, and the fixture.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_clipboard.h"

namespace capsmith::win32::cliptest {

// The clipboard under test, not owned: the owner window passes it its notifications.
inline Win32Clipboard* NotifiedClip = nullptr;

inline LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (NotifiedClip && NotifiedClip->HandleMessage(message, wParam, lParam, result)) return result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline HWND MakeWindow(const char* title) {
  static const ATOM kClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CapsmithClipboardTest";
    return RegisterClassA(&wc);
  }();
  (void)kClass;
  return CreateWindowExA(0, "CapsmithClipboardTest", title, WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

inline HGLOBAL Global(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() ? bytes.size() : 1);
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

struct Item {
  UINT Format;
  HANDLE Data;
};

// Another owner puts data, as a second program would.
inline void PutAs(HWND owner, std::initializer_list<Item> items) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  for (const Item& item : items) ASSERT_NE(SetClipboardData(item.Format, item.Data), nullptr);
  CloseClipboard();
  Pump();
}

inline void PutText(HWND owner, const std::string& textWithNul) {
  PutAs(owner, {{CF_TEXT, Global(textWithNul)}});
}

// A thread of its own (the win32 thread model of this compiler has no std::thread).
class Thread {
 public:
  explicit Thread(std::function<void()> body) : Body_(std::move(body)) {
    Handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }
  void join() {
    if (!Handle_) return;
    // Answer sent messages (WM_DESTROYCLIPBOARD to our windows) while waiting.
    while (MsgWaitForMultipleObjects(1, &Handle_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
    Pump();  // and what it sent on its way out (the wait ends before those are answered)
    CloseHandle(Handle_);
    Handle_ = nullptr;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Thread*>(self)->Body_();
    return 0;
  }
  std::function<void()> Body_;
  HANDLE Handle_ = nullptr;
};

// A window of another program on a thread of its own, with its own message loop. As a
// clipboard owner it renders what it promised only on request (WM_RENDERFORMAT) and hears
// that its copy is emptied away (WM_DESTROYCLIPBOARD); after Block(ms) both answers wait
// that long, or until Release(), as an owner whose thread is stuck. In the viewer chain it
// can be the viewer that drops the news (WM_DRAWCLIPBOARD) instead of passing it on.
class ForeignWindow {
 public:
  using Formats = std::vector<std::pair<UINT, std::string>>;

  ForeignWindow() {
    Ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Released_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    Thread_ = CreateThread(nullptr, 0, Main, this, 0, &ThreadId_);
    WaitForSingleObject(Ready_, 10000);
  }
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;
  ~ForeignWindow() {
    Release();
    PostThreadMessageA(ThreadId_, WM_QUIT, 0, 0);
    // Answer what it sends us on its way out (WM_CHANGECBCHAIN, WM_DESTROYCLIPBOARD).
    while (MsgWaitForMultipleObjects(1, &Thread_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
    CloseHandle(Thread_);
    CloseHandle(Ready_);
    CloseHandle(Released_);
  }

  HWND Window() const { return Window_; }
  void Block(DWORD ms) {
    BlockMs_ = ms;
    ResetEvent(Released_);
  }
  void Release() { SetEvent(Released_); }
  int RenderRequests() const { return RenderRequests_; }
  int DroppedNews() const { return DroppedNews_; }

  // Runs work on its thread and waits for it, answering only what is sent to us meanwhile
  // (notifications posted to our windows stay queued, as during a tick).
  void Do(std::function<void()> work) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Work_ = std::move(work);
    PostMessageA(Window_, kDoWork, 0, reinterpret_cast<LPARAM>(done));
    while (MsgWaitForMultipleObjects(1, &done, FALSE, 20000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG msg;
      PeekMessageA(&msg, nullptr, WM_USER + 0x7FF0, WM_USER + 0x7FF0, PM_NOREMOVE);  // sent ones only
    }
    CloseHandle(done);
  }
  // Becomes the owner: the first formats with their data, the others promised and
  // rendered on request.
  void Put(const Formats& now, const Formats& later) {
    Do([this, now, later] {
      Later_ = later;
      OpenClipboard(Window_);
      EmptyClipboard();
      for (const auto& item : now) SetClipboardData(item.first, Global(item.second));
      for (const auto& item : later) SetClipboardData(item.first, nullptr);
      CloseClipboard();
    });
  }
  // Joins the viewer chain ahead of everyone there, and drops the news it gets.
  void JoinViewerChainAndDropTheNews() {
    Do([this] { NextViewer_ = SetClipboardViewer(Window_); });
  }

 private:
  static constexpr UINT kDoWork = WM_APP + 1;

  static DWORD WINAPI Main(void* self) { return static_cast<ForeignWindow*>(self)->Loop(); }
  DWORD Loop() {
    static const ATOM kClass = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "CapsmithForeignWindow";
      return RegisterClassA(&wc);
    }();
    (void)kClass;
    Window_ = CreateWindowExA(0, "CapsmithForeignWindow", "a foreign program", WS_OVERLAPPED, 0, 0, 50, 50,
                              nullptr, nullptr, GetModuleHandleA(nullptr), this);
    SetEvent(Ready_);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (Viewing()) ChangeClipboardChain(Window_, NextViewer_);
    DestroyWindow(Window_);
    return 0;
  }
  bool Viewing() const { return NextViewer_ != nullptr || ViewerJoined_; }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
      SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<ForeignWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
      case kDoWork:
        self->Working_ = true;
        self->Work_();
        self->Working_ = false;
        SetEvent(reinterpret_cast<HANDLE>(lParam));
        return 0;
      case WM_RENDERFORMAT:
        ++self->RenderRequests_;
        WaitForSingleObject(self->Released_, self->BlockMs_);
        for (const auto& item : self->Later_)
          if (item.first == wParam) SetClipboardData(item.first, Global(item.second));
        return 0;
      case WM_RENDERALLFORMATS:
        return 0;  // leaving: what was never rendered goes with it
      case WM_DESTROYCLIPBOARD:
        // Not stuck on its own empty (a new copy of its own).
        if (!self->Working_) WaitForSingleObject(self->Released_, self->BlockMs_);
        return 0;
      case WM_DRAWCLIPBOARD:
        self->ViewerJoined_ = true;
        ++self->DroppedNews_;  // and not passed on
        return 0;
      case WM_CHANGECBCHAIN:
        if (reinterpret_cast<HWND>(wParam) == self->NextViewer_)
          self->NextViewer_ = reinterpret_cast<HWND>(lParam);
        else if (self->NextViewer_)
          SendMessageA(self->NextViewer_, message, wParam, lParam);
        return 0;
      default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
  }

  HANDLE Ready_ = nullptr;
  HANDLE Released_ = nullptr;
  HANDLE Thread_ = nullptr;
  DWORD ThreadId_ = 0;
  HWND Window_ = nullptr;
  HWND NextViewer_ = nullptr;
  bool ViewerJoined_ = false;
  bool Working_ = false;  // on its own thread only
  std::atomic<DWORD> BlockMs_{0};
  std::atomic<int> RenderRequests_{0};
  std::atomic<int> DroppedNews_{0};
  std::function<void()> Work_;
  Formats Later_;
};

// Pumps until the generation moves from `from` (or 10 s pass); the new one.
inline std::uint64_t WaitForChange(Win32Clipboard& clip, std::uint64_t from) {
  const DWORD deadline = GetTickCount() + 10000;
  std::uint64_t now = clip.Generation();
  while (now == from && GetTickCount() < deadline) {
    Pump();
    Sleep(5);
    now = clip.Generation();
  }
  return now;
}

// Runs this test program as another process that copies the text and ends. While it runs
// only sent messages are answered (WM_DESTROYCLIPBOARD to our windows): the notification
// of its copy stays queued, as it does while a tick runs.
// With a mark: the name of a registered format put beside the text (a DWORD 0).
inline bool CopyFromAnotherProcess(const std::string& text, const std::string& mark = "") {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" --put-text \"" + text + "\"";
  if (!mark.empty()) command += " \"" + mark + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  const DWORD deadline = GetTickCount() + 20000;
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_SENDMESSAGE) != WAIT_OBJECT_0 &&
         GetTickCount() < deadline) {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER + 0x7FF0, WM_USER + 0x7FF0, PM_NOREMOVE);  // sent ones only
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

// The clipboard's text as any program reads it.
inline std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return "(busy)";
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
  } else {
    text = "(no text)";
  }
  CloseClipboard();
  return text;
}

class Win32ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner = MakeWindow("capsmith under test");
    Other = MakeWindow("another program");
    ASSERT_NE(Owner, nullptr);
    ASSERT_NE(Other, nullptr);
    Use(ChangeCounting::Automatic);
    ASSERT_TRUE(OpenClipboard(Other));
    EmptyClipboard();
    CloseClipboard();
    Pump();
  }
  void TearDown() override {
    NotifiedClip = nullptr;
    Clip.reset();
    DestroyWindow(Owner);
    DestroyWindow(Other);
  }

  // A new clipboard under test that hears of changes this way.
  void Use(ChangeCounting counting) {
    NotifiedClip = nullptr;  // joining the viewer chain sends a message at once
    Clip.reset();
    Clip = std::make_unique<Win32Clipboard>(Owner, counting);
    NotifiedClip = Clip.get();
    Pump();
  }

  HWND Owner = nullptr;
  HWND Other = nullptr;
  std::unique_ptr<Win32Clipboard> Clip;
};

}  // namespace capsmith::win32::cliptest

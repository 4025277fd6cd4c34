#pragma once
// What the Win32 clipboard tests share: windows of their own (one for the clipboard under
// test, one for "another program"), putting data as another owner, another process that
// copies, and the fixture.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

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

// Runs this test program as another process that copies the text and ends. While it runs
// only sent messages are answered (WM_DESTROYCLIPBOARD to our windows): the notification
// of its copy stays queued, as it does while a tick runs.
inline bool CopyFromAnotherProcess(const std::string& text) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" --put-text \"" + text + "\"";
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

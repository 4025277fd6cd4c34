#include "platform/win32/win32_background.h"

#include <windows.h>

#include <exception>

namespace capsmith::win32 {
namespace {

// Lives on the caller's stack: the caller waits for the thread to end before it returns.
struct AsideJob {
  const std::function<void()>* Work = nullptr;
  std::exception_ptr Thrown;
};

DWORD WINAPI AsideThread(LPVOID parameter) {
  auto* job = static_cast<AsideJob*>(parameter);
  try {
    (*job->Work)();
  } catch (...) {
    job->Thrown = std::current_exception();
  }
  return 0;
}

}  // namespace

void Win32Background::Run(const std::function<void()>& work) {
  AsideJob job;
  job.Work = &work;
  DWORD threadId = 0;  // Windows 95 wants somewhere to put it
  HANDLE thread = CreateThread(nullptr, 0, AsideThread, &job, 0, &threadId);
  if (!thread) {
    work();
    return;
  }
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    // After a WM_QUIT nothing more is dispatched: it is for the main loop, once this ends.
    const DWORD woke = quit ? WaitForSingleObject(thread, INFINITE)
                            : MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) break;  // the thread ended (or the wait failed)
    MSG msg;
    while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        break;
      }
      if (Filter_ && Filter_(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (quit) PostQuitMessage(quitCode);
  if (job.Thrown) std::rethrow_exception(job.Thrown);
}

}  // namespace capsmith::win32

#include "platform/win32/win32_clipboard_worker.h"

#include <memory>

namespace capsmith::win32 {
namespace {

DWORD WINAPI RunWork(void* parameter) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
  (*work)();
  return 0;
}

// Answers the messages other threads send to this one (not the posted ones: no timer, menu
// or paint runs inside a tick's clipboard call). PeekMessage delivers pending sent
// messages whatever its filter; the filter names a message nobody posts.
void AnswerSentMessages() {
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER + 0x7FF1, WM_USER + 0x7FF1, PM_NOREMOVE);
}

}  // namespace

ClipboardWorker::~ClipboardWorker() {
  if (Abandoned_) CloseHandle(Abandoned_);
}

void ClipboardWorker::Poll() {
  if (Abandoned_ && WaitForSingleObject(Abandoned_, 0) == WAIT_OBJECT_0) {
    CloseHandle(Abandoned_);
    Abandoned_ = nullptr;
    Ended_ = true;
  }
}

bool ClipboardWorker::Busy() {
  Poll();
  return Abandoned_ != nullptr;
}

bool ClipboardWorker::TakeEnded() {
  Poll();
  const bool ended = Ended_;
  Ended_ = false;
  return ended;
}

ClipboardWorker::Outcome ClipboardWorker::Run(std::function<void()> work, DWORD deadlineMs) {
  if (Busy()) return Outcome::Busy;
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, RunWork, owned.get(), 0, &id);
  if (!thread) return Outcome::NoThread;
  owned.release();  // the thread's now

  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    const DWORD left = elapsed >= deadlineMs ? 0 : deadlineMs - elapsed;
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0) {
      CloseHandle(thread);
      return Outcome::Done;
    }
    if (woken == WAIT_OBJECT_0 + 1) {
      AnswerSentMessages();
      continue;
    }
    if (woken == WAIT_TIMEOUT) break;
    Sleep(1);  // WAIT_FAILED: should not happen; keep to the deadline without spinning
    if (GetTickCount() - start >= deadlineMs) break;
  }
  Abandoned_ = thread;
  return Outcome::Late;
}

}  // namespace capsmith::win32

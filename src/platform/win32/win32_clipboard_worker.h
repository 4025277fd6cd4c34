#pragma once
// Clipboard work done on a thread of its own, waited for up to a deadline.
//
// GetClipboardData sends WM_RENDERFORMAT to an owner that promised a format without
// rendering it, and EmptyClipboard sends WM_DESTROYCLIPBOARD to the old owner, both with
// no timeout (and the sender still answers messages sent to it, so a WM_NULL "hung" test
// does not see the wait). An owner whose thread is blocked therefore stops the caller for
// as long as it blocks. Done here, that stops only the worker: the caller waits for it up
// to a deadline, answering messages sent to its own windows meanwhile (an owner or viewer
// may send to us, and an EmptyClipboard of ours sends to our own window when we were the
// last owner), then goes on without it. The abandoned work ends whenever the owner
// answers; until then the system keeps the clipboard open for it, and no new work starts.
#include <windows.h>

#include <functional>

namespace capsmith::win32 {

class ClipboardWorker {
 public:
  enum class Outcome {
    Done,      // the work ran to its end within the deadline
    Late,      // the deadline passed: the work goes on alone, its results are not waited for
    Busy,      // earlier work that was abandoned still runs: nothing started
    NoThread,  // no thread could be started: nothing ran
  };

  ClipboardWorker() = default;
  ClipboardWorker(const ClipboardWorker&) = delete;
  ClipboardWorker& operator=(const ClipboardWorker&) = delete;
  // Does not wait for abandoned work; it ends on its own, or with the process.
  ~ClipboardWorker();

  // Runs work on a new thread and waits up to deadlineMs for it to end. The work must
  // reach nothing of the caller's except through what it holds itself (shared_ptr by
  // value): past the deadline the caller, and this object, may be gone when it ends. It
  // must not throw.
  Outcome Run(std::function<void()> work, DWORD deadlineMs);

  // Abandoned work still runs (and, if it opened the clipboard, holds it open).
  bool Busy();
  // True once after abandoned work has ended: it may have changed the clipboard (a late
  // render, a late empty) without anyone having looked.
  bool TakeEnded();

 private:
  void Poll();

  HANDLE Abandoned_ = nullptr;
  bool Ended_ = false;
};

}  // namespace capsmith::win32

#pragma once
// Print work done on a thread of its own, so that a print server that accepts the
// connection and never answers cannot hold the window: the user-interface thread keeps
// its event loop running meanwhile (the window paints, its menus and E&xit work) and
// waits only up to a deadline.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/status.h"

namespace capsmith {

class PrintWorker {
 public:
  // Set once the caller has stopped waiting: the work should end at its next step
  // without printing anything.
  using Abandoned = std::atomic<bool>;
  using Work = std::function<Status(const Abandoned& abandoned)>;

  explicit PrintWorker(std::chrono::milliseconds deadline) : Deadline_(deadline) {}
  PrintWorker(const PrintWorker&) = delete;
  PrintWorker& operator=(const PrintWorker&) = delete;

  // Runs work on a new thread and returns its result, running the event loop of the
  // calling (user-interface) thread while it waits. Fails when the deadline passes
  // first: the work is abandoned and left to end by itself. While an abandoned work is
  // still running, fails at once without starting another, so that threads stuck on
  // the same server do not pile up.
  Status Run(Work work);

  // An abandoned work has not ended yet.
  bool Stuck() const;

 private:
  struct Job;
  std::chrono::milliseconds Deadline_;
  std::shared_ptr<Job> Last_;
};

}  // namespace capsmith

// Print work on a worker thread: the caller's event loop keeps running while it waits, a
// work past its deadline is given up (and told so), a stuck one blocks no caller and is
// not joined by a second, and once it has ended printing works again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/qt/qt_print_worker.h"

namespace capsmith {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A gate the work waits at until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(Mutex_);
    Opened_.wait(lock, [this] { return Open_; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      Open_ = true;
    }
    Opened_.notify_all();
  }

 private:
  std::mutex Mutex_;
  std::condition_variable Opened_;
  bool Open_ = false;
};

class PrintWorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "capsmith_qt_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // lives as long as the process
    }
  }

  // Polls until the worker's abandoned work has ended (a generous deadline).
  static bool EndsWithin(const PrintWorker& worker, milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (worker.Stuck() && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
    return !worker.Stuck();
  }
};

TEST_F(PrintWorkerTest, ReturnsWhatTheWorkReturnedWhileTheEventLoopRuns) {
  struct Case {
    const char* Name;
    std::function<Status()> Result;
    int Code;
  };
  const Case cases[] = {
      {"success", [] { return Status::Success(); }, 0},
      {"its own failure", [] { return Status::Failure(5, "Printer error: out of paper"); }, 5},
      {"an exception", []() -> Status { throw std::runtime_error("no memory for the page"); }, 482},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PrintWorker worker(milliseconds(10000));
    std::thread::id workThread;
    bool timerFired = false;
    // Fires during the wait only if the waiting thread keeps its event loop running.
    QTimer::singleShot(10, [&] { timerFired = true; });
    const auto started = Clock::now();
    const Status status = worker.Run([&](const PrintWorker::Abandoned&) {
      workThread = std::this_thread::get_id();
      std::this_thread::sleep_for(milliseconds(80));
      return c.Result();
    });
    EXPECT_EQ(status.Code, c.Code) << status.Description;
    if (c.Code == 482) {
      EXPECT_NE(status.Description.find("no memory for the page"), std::string::npos);
    }
    EXPECT_TRUE(timerFired) << "the event loop did not run while the work ran";
    EXPECT_NE(workThread, std::this_thread::get_id()) << "the work ran on the caller's thread";
    EXPECT_LT(Clock::now() - started, milliseconds(5000)) << "the wait went on after the work had ended";
    EXPECT_FALSE(worker.Stuck());
  }
}

TEST_F(PrintWorkerTest, AWorkPastItsDeadlineIsGivenUpAndNoSecondOneStartsUntilItEnds) {
  PrintWorker worker(milliseconds(150));
  Gate gate;
  std::atomic<bool> sawAbandoned{false};
  std::atomic<bool> ended{false};
  const auto started = Clock::now();
  const Status first = worker.Run([&](const PrintWorker::Abandoned& abandoned) {
    gate.Wait();  // a server that does not answer
    sawAbandoned = abandoned.load();
    ended = true;
    return Status::Success();
  });
  EXPECT_FALSE(first.Ok()) << "a work still running was reported as done";
  EXPECT_NE(first.Description.find("did not answer"), std::string::npos) << first.Description;
  EXPECT_GE(Clock::now() - started, milliseconds(140)) << "given up before its deadline";
  EXPECT_LT(Clock::now() - started, milliseconds(5000)) << "the deadline did not end the wait";
  EXPECT_TRUE(worker.Stuck());

  // While it is stuck, later prints fail at once and start nothing.
  for (int i = 0; i < 3; ++i) {
    bool ran = false;
    const auto asked = Clock::now();
    const Status later = worker.Run([&](const PrintWorker::Abandoned&) {
      ran = true;
      return Status::Success();
    });
    EXPECT_FALSE(later.Ok());
    EXPECT_FALSE(ran) << "a second work was started beside the stuck one";
    EXPECT_LT(Clock::now() - asked, milliseconds(100)) << "a later print waited for the stuck one";
  }

  // The server answers at last: the stuck work learns it was given up, and ends.
  gate.Open();
  ASSERT_TRUE(EndsWithin(worker, milliseconds(5000)));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sawAbandoned) << "the work was not told it had been given up";

  // Printing works again afterwards.
  bool ran = false;
  const Status again = worker.Run([&](const PrintWorker::Abandoned& abandoned) {
    ran = true;
    return abandoned.load() ? Status::Failure(1, "abandoned") : Status::Success();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(again.Ok()) << again.Description;
}

}  // namespace
}  // namespace capsmith

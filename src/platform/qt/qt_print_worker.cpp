#include "platform/qt/qt_print_worker.h"

#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace capsmith {
namespace {

constexpr int kPrinterErrorCode = 482;

}  // namespace

struct PrintWorker::Job {
  Work Task;
  Abandoned GivenUp{false};
  std::atomic<bool> Done{false};
  Status Result;                  // written by the worker before Done is set
  QEventLoop* Waiting = nullptr;  // user-interface thread only
};

bool PrintWorker::Stuck() const { return Last_ && !Last_->Done.load(std::memory_order_acquire); }

Status PrintWorker::Run(Work work) {
  if (Stuck())
    return Status::Failure(kPrinterErrorCode,
                           "Printer error: an earlier print job is still waiting for the print server");
  auto job = std::make_shared<Job>();
  job->Task = std::move(work);
  QEventLoop loop;
  job->Waiting = &loop;
  try {
    std::thread([job] {
      Status result;
      try {
        result = job->Task(job->GivenUp);
      } catch (const std::exception& e) {
        result = Status::Failure(kPrinterErrorCode, std::string("Printer error: ") + e.what());
      }
      job->Result = std::move(result);
      job->Done.store(true, std::memory_order_release);
      // Wakes the waiting loop, if it still waits for this job; the posted call runs
      // on the user-interface thread, the only one that touches Waiting.
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [job] {
              if (job->Waiting) job->Waiting->quit();
            },
            Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error& e) {
    return Status::Failure(kPrinterErrorCode,
                           std::string("Printer error: no thread for the print job: ") + e.what());
  }
  Last_ = job;

  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(Deadline_);
  // A dialog opened from a menu meanwhile runs a loop of its own inside this one: the
  // wait then ends once that dialog is closed.
  if (!job->Done.load(std::memory_order_acquire)) loop.exec();
  job->Waiting = nullptr;
  if (!job->Done.load(std::memory_order_acquire)) {
    job->GivenUp.store(true);
    return Status::Failure(kPrinterErrorCode, "Printer error: the print server did not answer in time");
  }
  return job->Result;
}

}  // namespace capsmith

#include "platform/qt/qt_aside.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace capsmith {
namespace {

class QtBackground : public Background {
 public:
  void Run(const std::function<void()>& work) override { RunAside(work); }
};

}  // namespace

void RunAside(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  // Owned here: the thread is joined before this returns, so everything it refers to
  // outlives it.
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr thrown;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work();
      } catch (...) {
        thrown = std::current_exception();
      }
      done.store(true, std::memory_order_release);
      // Wakes the loop on the user-interface thread, the only one that touches it.
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    work();
    return;
  }
  // A quit posted before exec() starts is still delivered to the running loop.
  if (!done.load(std::memory_order_acquire)) loop.exec();
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
}

std::unique_ptr<Background> MakeQtBackground() { return std::make_unique<QtBackground>(); }

}  // namespace capsmith

// GoogleTest's customisation point, for GCC's win32 thread model: it has no std::mutex
// or std::condition_variable, which GoogleTest's own Notification needs. This one is
// used only by GoogleTest's thread helpers for its own self-tests.
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { Notified_.store(true); }
  void WaitForNotification() {
    while (!Notified_.load()) {
    }
  }

 private:
  std::atomic<bool> Notified_{false};
};

}  // namespace internal
}  // namespace testing

#endif  // GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

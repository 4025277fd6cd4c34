#pragma once
// Long work (a picture's file written to disk) on a thread of its own, while the calling
// (user-interface) thread keeps dispatching its messages: the windows paint and answer,
// their menus and E&xit work meanwhile.
#include <windows.h>

#include <functional>

#include "platform/background.h"

namespace capsmith::win32 {

class Win32Background : public Background {
 public:
  // What the main loop does with a message before translating and dispatching it (key
  // preview, the dialog keys); true: handled, nothing more to do.
  using Filter = std::function<bool(MSG&)>;
  explicit Win32Background(Filter filter = nullptr) : Filter_(std::move(filter)) {}

  // Returns once work has ended, rethrowing what it threw; without a thread to be had,
  // work runs right here. A WM_QUIT seen meanwhile is posted again for the main loop.
  void Run(const std::function<void()>& work) override;

 private:
  Filter Filter_;
};

}  // namespace capsmith::win32

#pragma once
#include <functional>

namespace capsmith {

// Long work (writing a picture of a gigabyte to disk) done away from the user-interface
// thread, so that the windows go on painting and answering meanwhile: their menus,
// E&xit, a window manager's pings.
class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  virtual ~Background() = default;

  // Runs work and returns once it has ended. Meanwhile the user-interface thread goes on
  // handling events, so the core's handlers may run (a menu command, a timer, E&xit):
  // work touches only what it was given, never the windows or the application's state.
  // Where no other thread can be had, work runs right here, the windows waiting. An
  // exception work throws is thrown here.
  virtual void Run(const std::function<void()>& work) { work(); }
};

}  // namespace capsmith

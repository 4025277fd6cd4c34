#pragma once
// The one way events reach the program. A backend turns what its system tells (timer
// messages, key presses, menus and buttons, the end of the session) into these calls,
// and decides nothing itself; the program (Application) implements them. The fake
// platform's timers deliver through the same calls.
#include <string>

#include "forms/forms.h"

namespace capsmith {

class Events {
 public:
  Events() = default;
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;
  virtual ~Events() = default;

  // A timer of the tables is due (Timers).
  virtual void TimerEvent(TimerId timer) = 0;
  // A key that a form's table asks to see before its focused control (its KeyDownKeys),
  // as the system's key code, with the shift state: Shift 1, Ctrl 2, Alt 4.
  virtual void KeyDown(FormId form, int keyCode, int shift) = 0;
  // A menu item of the main window's menu table, by its name there ("ctdd").
  virtual void MenuClick(const std::string& item) = 0;
  // A button of a form's table, by its name there ("ready").
  virtual void ControlClick(FormId form, const std::string& control) = 0;
  // The system ends the program (a signal, the end of the session, the display gone):
  // it ends at once when this returns, so nothing here may wait for the user.
  virtual void SystemEnding(const std::string& why) = 0;
};

// Where a backend delivers its events: made before the program exists (the windows and
// timers that deliver are made first) and connected to it once it does. An event that
// comes while it is not connected is dropped, never sent to nothing.
class EventTarget final : public Events {
 public:
  void Connect(Events* program) { Program_ = program; }

  void TimerEvent(TimerId timer) override {
    if (Program_) Program_->TimerEvent(timer);
  }
  void KeyDown(FormId form, int keyCode, int shift) override {
    if (Program_) Program_->KeyDown(form, keyCode, shift);
  }
  void MenuClick(const std::string& item) override {
    if (Program_) Program_->MenuClick(item);
  }
  void ControlClick(FormId form, const std::string& control) override {
    if (Program_) Program_->ControlClick(form, control);
  }
  void SystemEnding(const std::string& why) override {
    if (Program_) Program_->SystemEnding(why);
  }

 private:
  Events* Program_ = nullptr;  // not owned
};

}  // namespace capsmith

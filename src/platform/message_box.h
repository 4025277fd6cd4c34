#pragma once
#include <string>

namespace capsmith {

enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgIcon { None, Question, Exclamation, Information, Critical };

// The answers of the standard message box, as its answer codes.
enum class MsgAnswer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class MessageBoxes {
 public:
  MessageBoxes() = default;
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;
  virtual ~MessageBoxes() = default;

  // Modal; timer events may arrive while it is open. Escape answers Cancel where
  // there is a Cancel button. The title is always given by the caller.
  [[nodiscard]] virtual MsgAnswer Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                       const std::string& title) = 0;

  // A box with OK alone, whose answer says nothing.
  void ShowOk(const std::string& text, MsgIcon icon, const std::string& title) {
    static_cast<void>(Show(text, MsgButtons::Ok, icon, title));  // OK, or closed: the same
  }
};

}  // namespace capsmith

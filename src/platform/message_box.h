#pragma once
#include <string>

namespace capsmith {

enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgIcon { None, Question, Exclamation, Information, Critical };

// Answer codes of the standard message box.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

class MessageBoxes {
 public:
  MessageBoxes() = default;
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;
  virtual ~MessageBoxes() = default;

  // Modal; timer events may arrive while it is open. Escape answers Cancel where
  // there is a Cancel button. The title is always given by the caller.
  virtual int Show(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) = 0;
};

}  // namespace capsmith

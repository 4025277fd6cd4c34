#pragma once
// The main window's common dialog component: the settings the program makes on it and
// the actions it triggers. Every file dialog and the help go through it.
#include <string>

#include "platform/platform.h"

namespace capsmith {

// The component's actions, as its action numbers.
enum class DialogAction : int { Open = 1, Save = 2, Help = 6 };

// What an action of any other number fails with: "Invalid property value".
inline constexpr int kInvalidPropertyValue = 380;

struct CommonDialog {
  std::string FileName;  // initial name before a file dialog, the chosen path after it
  std::string DialogTitle;
  std::string Filter;
  std::string HelpFile;
  int HelpCommand = 0;
  std::string HelpKey;

  // A cancelled file dialog fails with kCancelCode and leaves FileName as it was.
  Status Action(DialogAction action, Platform& platform);
};

}  // namespace capsmith

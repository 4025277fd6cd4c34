#pragma once
// The main window's common dialog component: the settings the program makes on it and
// the actions it triggers. Every file dialog and the help go through it.
#include <string>

#include "platform/platform.h"

namespace capsmith {

inline constexpr int kActionOpen = 1;
inline constexpr int kActionSave = 2;
inline constexpr int kActionHelp = 6;

struct CommonDialog {
  std::string FileName;  // initial name before a file dialog, the chosen path after it
  std::string DialogTitle;
  std::string Filter;
  std::string HelpFile;
  int HelpCommand = 0;
  std::string HelpKey;

  // 1 Open, 2 Save, 6 help. A cancelled file dialog fails with kCancelCode and
  // leaves FileName as it was.
  Status Action(int action, Platform& platform);
};

}  // namespace capsmith

#pragma once
// Everything the core asks of the system it runs on.
#include <memory>
#include <string>

#include "platform/background.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/file_system.h"
#include "platform/help_engine.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/timers.h"
#include "platform/window_system.h"

namespace capsmith {

struct Platform {
  std::unique_ptr<Clipboard> Clip;
  std::unique_ptr<FileSystem> Files;
  std::unique_ptr<FileDialog> Dialogs;
  std::unique_ptr<MessageBoxes> Messages;
  std::unique_ptr<WindowSystem> Windows;
  std::unique_ptr<Timers> Clock;
  std::unique_ptr<Printer> Print;
  std::unique_ptr<HelpEngine> Help;
  // Where long work runs; missing, it runs on the user-interface thread.
  std::unique_ptr<Background> Aside;

  // The directory of the running program, as the system names it.
  std::string ProgramDirectory;
  // '\\' on Windows, '/' elsewhere.
  char PathSeparator = '\\';
};

}  // namespace capsmith

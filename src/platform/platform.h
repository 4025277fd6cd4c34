#pragma once
// Everything the core asks of the system it runs on.
#include <functional>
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

  // The directory the program keeps its defaults, text and pictures in, as the system
  // names it: the running program's own directory, or the user's data folder where the
  // program is installed for the whole system.
  std::string ProgramDirectory;
  // Where the help files are; empty: in ProgramDirectory, beside the other files.
  std::string HelpDirectory;
  // '\\' on Windows, '/' elsewhere.
  char PathSeparator = '\\';
  // Where the program may keep what it could not write where the user asked, when its
  // own directory will not take it: the user's data directory and a directory of this
  // user's own among the temporary files, made by FileSystem::MakePrivateDirectory when
  // first needed. Either may be empty (the system has none).
  std::string DataDirectory;
  std::string TempDirectory;
  // A line for the user on standard error (no line end); none where it is not set.
  std::function<void(const std::string& line)> ToStandardError;

  // Says line on standard error, where there is one.
  void Tell(const std::string& line) const {
    if (ToStandardError) ToStandardError(line);
  }
  // Long work away from the user-interface thread (Background), or here without one.
  void RunAside(const std::function<void()>& work) const {
    if (Aside)
      Aside->Run(work);
    else
      work();
  }
};

}  // namespace capsmith

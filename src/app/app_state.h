#pragma once
// The application state record: one instance for the life of the program, read and
// written by its parts (what the watcher keeps between its ticks is its own, in
// capture/watcher_state.h). Plain text fields, empty until set.
#include <string>

namespace capsmith {

struct AppState {
  std::string AppTitle;
  std::string AppVersion;
  std::string ProgramFileName;
  std::string FileBaseName;
  std::string AppDir;
  std::string SettingsFilePath;
  std::string HelpFilePath;
  std::string BitmapBase;
  std::string TextFilePath;
  std::string BitmapCounter;  // decimal digits, or empty before the first save of a run
};

}  // namespace capsmith

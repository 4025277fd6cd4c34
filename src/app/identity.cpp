#include "app/identity.h"

namespace capsmith {

void SetAppIdentity(AppState& state) {
  state.AppTitle = "Capsmith and NT";
  state.AppVersion = "Ver 6.10";
  // A constant, not the running file's name: renaming the program keeps its files.
  state.ProgramFileName = "xcapt32.exe";
}

void InitPaths(AppState& state, const std::string& programDir, char separator) {
  const std::string& name = state.ProgramFileName;
  state.FileBaseName = name.size() >= 3 ? name.substr(0, name.size() - 3) : std::string();
  state.AppDir = programDir;
  // A drive root (C:\, or / here) is the only directory named with a trailing separator.
  if (!state.AppDir.empty() && state.AppDir.back() == separator) state.AppDir.pop_back();
  const std::string prefix = state.AppDir + separator + state.FileBaseName;
  state.SettingsFilePath = prefix + "ini";
  state.HelpFilePath = prefix + "hlp";
}

}  // namespace capsmith

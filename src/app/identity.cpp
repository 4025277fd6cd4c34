#include "app/identity.h"

#include "identity/program_identity.h"

namespace capsmith {

void SetAppIdentity(AppState& state) {
  state.AppTitle = kAppTitle;
  state.AppVersion = kAppVersion;
  state.ProgramFileName = kProgramFileName;
}

namespace {

// A drive root (C:\, or / here) is the only directory named with a trailing separator.
std::string WithoutTrailingSeparator(std::string dir, char separator) {
  if (!dir.empty() && dir.back() == separator) dir.pop_back();
  return dir;
}

}  // namespace

void InitPaths(AppState& state, const std::string& programDir, char separator, const std::string& helpDir) {
  const std::string& name = state.ProgramFileName;
  state.FileBaseName = name.size() >= 3 ? name.substr(0, name.size() - 3) : std::string();
  state.AppDir = WithoutTrailingSeparator(programDir, separator);
  state.SettingsFilePath = state.AppDir + separator + state.FileBaseName + "ini";
  const std::string helpIn = helpDir.empty() ? state.AppDir : WithoutTrailingSeparator(helpDir, separator);
  state.HelpFilePath = helpIn + separator + state.FileBaseName + "hlp";
}

}  // namespace capsmith

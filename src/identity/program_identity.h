#pragma once
// The program's own names, as its windows, message boxes and command line show them:
// known before anything else runs, and below every other part of the program.

namespace capsmith {

inline constexpr const char* kAppTitle = "Capsmith and NT";
inline constexpr const char* kAppVersion = "Ver 6.10";
// A constant, not the running file's name: renaming the program keeps its files.
inline constexpr const char* kProgramFileName = "xcapt32.exe";
// The title the system shows on message boxes opened without one of their own.
inline constexpr const char* kRegisteredTitle = "Capsmith & NT";

}  // namespace capsmith

#pragma once
// The application state record: one instance for the life of the program, read and
// written by every part of it. Plain text fields, empty until set.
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

  // The text taken last; starts as the hidden box's own content (set by Application).
  // With it, its UTF-8 form where the clipboard had one beside it (ClipboardText::Utf8).
  std::string LastCapturedText;
  std::string LastCapturedUtf8;
  // The file that last refused the texts kept for a file (Application's KeptTexts):
  // they stay kept until a file takes them, so a failed append loses nothing.
  std::string UnwrittenPath;
  // Set by the recovery: the next tick tries them once more, whatever file was chosen.
  bool RetryUnwritten = false;
};

// The title the system shows on message boxes opened without one of their own.
inline constexpr const char* kRegisteredTitle = "Capsmith & NT";

}  // namespace capsmith

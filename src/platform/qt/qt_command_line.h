#pragma once
// The Linux program's command line: --help and --version answered, anything else refused,
// all before a display or the clipboard is touched.
#include <cstdio>
#include <string>

namespace capsmith {

struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action What = Action::Run;
  std::string Message;  // why a command line is refused, for standard error
};

// argv[0] is the program; the first of --help, --version or a wrong argument decides.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// What --help says about where the program keeps its files.
struct UsageFacts {
  std::string FilesFolder;  // the folder itself, as bytes
  std::string FolderRule;   // which folder that is, in words, on a line of its own
  std::string Manual;       // where the manual page is
};

// The facts of the two layouts: files beside the program, or in the user's data folder.
UsageFacts PortableFacts(const std::string& programFolder);
UsageFacts InstalledFacts(const std::string& dataFolder);

std::string UsageText(const UsageFacts& facts);
std::string VersionText();

// Answers the command line on out and err. Returns the exit status, or -1 when the program
// is to run.
int AnswerCommandLine(const CommandLine& line, const UsageFacts& facts, std::FILE* out, std::FILE* err);

// An argument as it can be shown on a terminal: control bytes as \xNN.
std::string Shown(const std::string& argument);

}  // namespace capsmith

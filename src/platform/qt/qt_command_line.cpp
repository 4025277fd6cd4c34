#include "platform/qt/qt_command_line.h"

#include <cerrno>
#include <cstring>

#include "identity/program_identity.h"

namespace capsmith {
namespace {

constexpr const char* kName = "xcapt32";

CommandLine Refused(const std::string& why) {
  CommandLine line;
  line.What = CommandLine::Action::Refuse;
  line.Message = std::string(kName) + ": " + why + "\nTry '" + kName + " --help' for more information.\n";
  return line;
}

// Writes all of text; false when the stream cannot take it (a closed pipe, a full disk).
bool WriteAll(std::FILE* stream, const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  bool operandsOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (!operandsOnly && arg == "--") {
      operandsOnly = true;
      continue;
    }
    const bool option = !operandsOnly && arg.size() > 1 && arg[0] == '-';
    if (!option) return Refused("takes no file or other argument, but was given '" + Shown(arg) + "'");
    if (arg == "--help" || arg == "-h") return {CommandLine::Action::Help, {}};
    if (arg == "--version" || arg == "-V") return {CommandLine::Action::Version, {}};
    return Refused("unknown option '" + Shown(arg) + "'");
  }
  return {};
}

std::string UsageText(const UsageFacts& facts) {
  return std::string("Usage: ") + kName +
         " [--help | --version]\n"
         "\n"
         "Capsmith and NT captures the clipboard. While it runs, each text you copy is\n"
         "appended to a text file, and each picture is saved as the next numbered BMP\n"
         "file, printed on the default printer, or both, as its window's options say.\n"
         "The clipboard is emptied after each look, so every copy is taken once.\n"
         "\n"
         "It keeps the defaults file xcapt32.ini, the text file screen.TXT and the\n"
         "pictures screen1.BMP, screen2.BMP, ... in this folder:\n  " +
         facts.FilesFolder + "\n" + facts.FolderRule +
         "\n"
         "The Utilities menu of its window chooses other names and folders.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the program's name and version and exit\n"
         "\n" +
         facts.Manual + "\n";
}

UsageFacts PortableFacts(const std::string& programFolder) {
  UsageFacts facts;
  facts.FilesFolder = programFolder;
  facts.FolderRule = "(the program's own folder).";
  facts.Manual =
      "The manual page beside the program (man -l xcapt32.1) and Help > Contents (F1)\n"
      "in the window say more.";
  return facts;
}

UsageFacts InstalledFacts(const std::string& dataFolder) {
  UsageFacts facts;
  facts.FilesFolder =
      dataFolder.empty() ? "(none: neither XDG_DATA_HOME nor HOME is an absolute path)" : dataFolder;
  facts.FolderRule = "(its data folder: $XDG_DATA_HOME/capsmith, by default ~/.local/share/capsmith).";
  facts.Manual = "The manual page (man xcapt32) and Help > Contents (F1) in the window say more.";
  return facts;
}

std::string VersionText() { return std::string(kName) + " (" + kAppTitle + ") " + kAppVersion + "\n"; }

int AnswerCommandLine(const CommandLine& line, const UsageFacts& facts, std::FILE* out, std::FILE* err) {
  switch (line.What) {
    case CommandLine::Action::Run:
      return -1;
    case CommandLine::Action::Refuse:
      WriteAll(err, line.Message);
      return 2;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      break;
  }
  const std::string text = line.What == CommandLine::Action::Help ? UsageText(facts) : VersionText();
  errno = 0;
  if (WriteAll(out, text)) return 0;
  const int error = errno;
  WriteAll(err, std::string(kName) + ": cannot write to standard output: " +
                    (error ? std::strerror(error) : "write error") + "\n");
  return 1;
}

std::string Shown(const std::string& argument) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace capsmith

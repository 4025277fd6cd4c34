#pragma once
// What a shell command prints, for tests that ask the system's own tools (xclip, wl-paste,
// lpadmin, pdfinfo): its whole standard output, or nothing when it fails.
#include <cstdio>
#include <optional>
#include <string>

namespace capsmith::test_tools {

inline std::optional<std::string> CommandOutput(const std::string& command) {
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  if (::pclose(out) != 0) return std::nullopt;
  return text;
}

}  // namespace capsmith::test_tools

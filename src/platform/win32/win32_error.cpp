/*
 * Turns Win32 error codes into failed Status values, described by the system's message text or,
 * where that is empty, by the number.
 */
#include "platform/win32/win32_error.h"

#include <cstdio>

namespace capsmith::win32 {

std::string SystemMessage(DWORD code) {
  char* buffer = nullptr;
  // The system allocates the text and stores its address in buffer, hence the cast; LocalFree must
  // release it.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer) text.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) {
    // The longest, "Error 4294967295", takes 17 bytes with its terminator.
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "Error %lu", static_cast<unsigned long>(code));
    text = fallback;
  }
  return text;
}

Status ErrorStatus(DWORD code) { return Status::Failure(static_cast<int>(code), SystemMessage(code)); }

Status LastErrorStatus() {
  // Read first, as later API calls may overwrite it.
  DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) code = ERROR_GEN_FAILURE;
  return ErrorStatus(code);
}

}  // namespace capsmith::win32

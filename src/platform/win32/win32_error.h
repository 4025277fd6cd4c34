#pragma once
// Win32 failures as the core's Status: the code and the system's own description.
#include <windows.h>

#include <string>

#include "platform/status.h"

namespace capsmith::win32 {

// FormatMessage's text for a system error code, without the trailing CR LF.
std::string SystemMessage(DWORD code);
Status ErrorStatus(DWORD code);
// GetLastError() as a failure; a call that failed without setting it still fails.
Status LastErrorStatus();

}  // namespace capsmith::win32

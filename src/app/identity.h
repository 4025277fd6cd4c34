#pragma once
#include <string>

#include "app/app_state.h"

namespace capsmith {

void SetAppIdentity(AppState& state);
// programDir: the running program's directory as the system gives it.
void InitPaths(AppState& state, const std::string& programDir, char separator);

}  // namespace capsmith

#pragma once
#include <string>

#include "app/app_state.h"

namespace capsmith {

void SetAppIdentity(AppState& state);
// programDir: the running program's directory as the system gives it (or the folder the
// installed program keeps its files in); helpDir: where the help file is, when not there.
void InitPaths(AppState& state, const std::string& programDir, char separator,
               const std::string& helpDir = {});

}  // namespace capsmith

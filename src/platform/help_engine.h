#pragma once
#include <string>

#include "platform/status.h"

namespace capsmith {

inline constexpr int kHelpKey = 257;  // keyword look-up ("&H101")

class HelpEngine {
 public:
  HelpEngine() = default;
  HelpEngine(const HelpEngine&) = delete;
  HelpEngine& operator=(const HelpEngine&) = delete;
  virtual ~HelpEngine() = default;

  // Opens helpFile at the topic the keyword names. A missing file or keyword is the
  // engine's own to report; the status only says whether the engine could be reached.
  virtual Status Show(const std::string& helpFile, int command, const std::string& keyword) = 0;
};

}  // namespace capsmith

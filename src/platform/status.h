#pragma once
// The result of a platform call: code 0 is success; any other code carries the
// platform's own description of the failure (FormatMessage, strerror, Qt's text).
#include <string>
#include <utility>

namespace capsmith {

// A cancelled file dialog reports this code; file commands end silently on it.
inline constexpr int kCancelCode = 32755;

struct Status {
  int Code = 0;
  std::string Description;

  bool Ok() const { return Code == 0; }
  bool Cancelled() const { return Code == kCancelCode; }

  static Status Success() { return {}; }
  static Status Failure(int code, std::string description) { return Status{code, std::move(description)}; }
};

}  // namespace capsmith

#pragma once
// The result of a platform call: code 0 is success; any other code carries the
// platform's own description of the failure (FormatMessage, strerror, Qt's text). A
// result is never dropped unread: where a caller has no use for it, it says why.
#include <string>
#include <utility>

namespace capsmith {

// A cancelled file dialog reports this code; file commands end silently on it.
inline constexpr int kCancelCode = 32755;

struct [[nodiscard]] Status {
  int Code = 0;
  std::string Description;
  // A write's data is on disk and in its place, and what failed is a step after it
  // (closing the file, syncing its folder): the write is done and must not be made
  // again. Description then names that step.
  bool Landed = false;

  bool Ok() const { return Code == 0; }
  bool Cancelled() const { return Code == kCancelCode; }
  // The data is where it was meant to go, whether or not every step after it worked.
  bool Written() const { return Ok() || Landed; }

  static Status Success() { return Status{}; }
  static Status Failure(int code, std::string description) { return Status{code, std::move(description)}; }
  static Status AfterLanding(int code, std::string description) {
    return Status{code, std::move(description), true};
  }
};

}  // namespace capsmith

#pragma once
#include <string>

#include "platform/status.h"

namespace capsmith {

// What a file dialog is opened with: nothing else is set (no initial directory, no
// default extension, no flags, so the Save dialog does not warn about existing files).
struct FileDialogRequest {
  std::string DialogTitle;
  std::string FileName;  // initial name
  std::string Filter;    // "Text (*.txt)|*.txt": description and pattern pairs
};

class FileDialog {
 public:
  FileDialog() = default;
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;
  virtual ~FileDialog() = default;

  // Modal. On OK, chosen is the full path exactly as picked or typed; on cancel the
  // status is kCancelCode.
  virtual Status ShowOpen(const FileDialogRequest& request, std::string& chosen) = 0;
  virtual Status ShowSave(const FileDialogRequest& request, std::string& chosen) = 0;
};

}  // namespace capsmith

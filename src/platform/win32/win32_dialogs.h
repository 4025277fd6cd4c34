#pragma once
// Message boxes, the Open and Save dialogs and the help (WinHelp, or the help's HTML
// page where there is no WinHelp), all owned by the main window.
#include <windows.h>

#include <functional>

#include "platform/file_dialog.h"
#include "platform/help_engine.h"
#include "platform/message_box.h"

namespace capsmith::win32 {

// The owner window may not exist yet when these are made: it is asked for each time.
using OwnerWindow = std::function<HWND()>;

class Win32MessageBoxes : public MessageBoxes {
 public:
  explicit Win32MessageBoxes(OwnerWindow owner) : Owner_(std::move(owner)) {}
  MsgAnswer Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& title) override;

 private:
  OwnerWindow Owner_;
};

class Win32FileDialog : public FileDialog {
 public:
  explicit Win32FileDialog(OwnerWindow owner) : Owner_(std::move(owner)) {}
  Status ShowOpen(const FileDialogRequest& request, std::string& chosen) override;
  Status ShowSave(const FileDialogRequest& request, std::string& chosen) override;

 private:
  Status Show(bool save, const FileDialogRequest& request, std::string& chosen);
  OwnerWindow Owner_;
};

class Win32HelpEngine : public HelpEngine {
 public:
  explicit Win32HelpEngine(OwnerWindow owner) : Owner_(std::move(owner)) {}
  Status Show(const std::string& helpFile, int command, const std::string& keyword) override;

 private:
  OwnerWindow Owner_;
};

// "a|b|c|d" as the dialog wants it: "a\0b\0c\0d\0\0".
std::string DialogFilter(const std::string& filter);

}  // namespace capsmith::win32

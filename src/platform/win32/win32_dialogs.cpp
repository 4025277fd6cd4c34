#include "platform/win32/win32_dialogs.h"

#include <cderr.h>
#include <commdlg.h>

#include <cstdio>
#include <vector>

#include "platform/win32/win32_error.h"

namespace capsmith::win32 {
namespace {

UINT ButtonStyle(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return MB_OK;
    case MsgButtons::YesNo:
      return MB_YESNO;
    case MsgButtons::YesNoCancel:
      return MB_YESNOCANCEL;
  }
  return MB_OK;
}

UINT IconStyle(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::None:
      return 0;
    case MsgIcon::Question:
      return MB_ICONQUESTION;
    case MsgIcon::Exclamation:
      return MB_ICONEXCLAMATION;
    case MsgIcon::Information:
      return MB_ICONINFORMATION;
    case MsgIcon::Critical:
      return MB_ICONHAND;
  }
  return 0;
}

// The common dialog library's own failure codes, which FormatMessage does not know.
std::string DialogErrorText(DWORD code) {
  switch (code) {
    case CDERR_DIALOGFAILURE:
      return "The dialog box could not be created.";
    case CDERR_INITIALIZATION:
      return "The dialog box could not be initialised (out of memory?).";
    case CDERR_MEMALLOCFAILURE:
      return "The dialog box could not allocate memory.";
    case CDERR_STRUCTSIZE:
      return "The dialog box was given a structure of the wrong size.";
    case FNERR_BUFFERTOOSMALL:
      return "The file name is too long for the dialog's buffer.";
    case FNERR_INVALIDFILENAME:
      return "The file name is not valid.";
    case FNERR_SUBCLASSFAILURE:
      return "The dialog box's list box could not be subclassed.";
    default:
      break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Common dialog error 0x%04lX", static_cast<unsigned long>(code));
  return text;
}

}  // namespace

int Win32MessageBoxes::Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                            const std::string& title) {
  const int answer =
      MessageBoxA(Owner_(), text.c_str(), title.c_str(), ButtonStyle(buttons) | IconStyle(icon));
  // IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7: the same numbers as the core's answer codes.
  return answer;
}

std::string DialogFilter(const std::string& filter) {
  std::string out = filter;
  for (char& c : out)
    if (c == '|') c = '\0';
  out.push_back('\0');
  out.push_back('\0');
  return out;
}

Status Win32FileDialog::ShowOpen(const FileDialogRequest& request, std::string& chosen) {
  return Show(false, request, chosen);
}

Status Win32FileDialog::ShowSave(const FileDialogRequest& request, std::string& chosen) {
  return Show(true, request, chosen);
}

Status Win32FileDialog::Show(bool save, const FileDialogRequest& request, std::string& chosen) {
  const std::string filter = DialogFilter(request.Filter);
  std::vector<char> file(request.FileName.size() + 1 > 1024 ? request.FileName.size() + 1 : 1024, '\0');
  request.FileName.copy(file.data(), file.size() - 1);

  OPENFILENAMEA ofn;
  ZeroMemory(&ofn, sizeof ofn);
  // The Windows 95 / NT 4.0 size: later systems accept it, older ones refuse a longer one.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.hwndOwner = Owner_();
  ofn.lpstrFilter = request.Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = request.DialogTitle.empty() ? nullptr : request.DialogTitle.c_str();
  // No flags: no overwrite prompt, no default extension, nothing insisted on.
  ofn.Flags = 0;

  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (ok) {
    chosen.assign(file.data());
    return Status::Success();
  }
  const DWORD error = CommDlgExtendedError();
  if (error == 0) return Status::Failure(kCancelCode, "Cancel was selected.");
  return Status::Failure(static_cast<int>(error), DialogErrorText(error));
}

Status Win32HelpEngine::Show(const std::string& helpFile, int command, const std::string& keyword) {
  const ULONG_PTR data =
      command == HELP_KEY || command == HELP_PARTIALKEY ? reinterpret_cast<ULONG_PTR>(keyword.c_str()) : 0;
  if (!WinHelpA(Owner_(), helpFile.c_str(), static_cast<UINT>(command), data)) return LastErrorStatus();
  return Status::Success();
}

}  // namespace capsmith::win32

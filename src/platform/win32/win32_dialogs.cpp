#include "platform/win32/win32_dialogs.h"

#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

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

// WinHelp is there on the systems before Windows Vista (version 6), as winhlp32.exe in
// the Windows folder; the later ones have none, or a stub that only says it is gone.
bool HasWinHelp() {
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version) && version.dwMajorVersion >= 6) return false;
  char dir[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryA(dir, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return false;
  std::string exe(dir, length);
  if (exe.back() != '\\') exe += '\\';
  exe += "winhlp32.exe";
  const DWORD attributes = GetFileAttributesA(exe.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The same help as one HTML page, built beside the help file: xcapt32.hlp -> xcapt32.html.
std::string PageFor(const std::string& helpFile) {
  std::string page = helpFile;
  if (page.size() >= 4 && lstrcmpiA(page.c_str() + page.size() - 4, ".hlp") == 0)
    page.resize(page.size() - 4);
  return page + ".html";
}

// What ShellExecute's codes of 32 and below mean; the low ones are system error codes.
std::string ShellErrorText(INT_PTR code) {
  switch (code) {
    case 0:
    case SE_ERR_OOM:
      return "There is not enough memory.";
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      return "No program is set to open HTML pages.";
    case SE_ERR_DDEBUSY:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDETIMEOUT:
      return "The program that opens HTML pages did not answer.";
    case SE_ERR_DLLNOTFOUND:
      return "A library the program needs was not found.";
    case SE_ERR_SHARE:
      return "The file is in use.";
    default:
      return SystemMessage(static_cast<DWORD>(code));
  }
}

}  // namespace

MsgAnswer Win32MessageBoxes::Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                  const std::string& title) {
  const int answer =
      MessageBoxA(Owner_(), text.c_str(), title.c_str(), ButtonStyle(buttons) | IconStyle(icon));
  // IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7: the same numbers as the core's answer codes.
  // Escape on a box with OK alone answers OK on Windows; Wine says Cancel, a button the
  // box does not have.
  if (buttons == MsgButtons::Ok && answer == IDCANCEL) return MsgAnswer::Ok;
  // A box that could not be shown (0) answers none of them: the core takes it as any
  // other answer.
  return static_cast<MsgAnswer>(answer);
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
  if (HasWinHelp()) {
    const ULONG_PTR data =
        command == HELP_KEY || command == HELP_PARTIALKEY ? reinterpret_cast<ULONG_PTR>(keyword.c_str()) : 0;
    if (WinHelpA(Owner_(), helpFile.c_str(), static_cast<UINT>(command), data)) return Status::Success();
  }
  // Without WinHelp (or when it cannot be reached) the page opens in the browser, at its
  // top, which is the contents. Like WinHelp, the engine reports a page it cannot show.
  const std::string page = PageFor(helpFile);
  const DWORD attributes = GetFileAttributesA(page.c_str());
  INT_PTR opened = ERROR_FILE_NOT_FOUND;
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    opened = reinterpret_cast<INT_PTR>(
        ShellExecuteA(Owner_(), "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  Status status = Status::Success();
  if (opened <= 32)
    status = Status::Failure(static_cast<int>(opened ? opened : ERROR_NOT_ENOUGH_MEMORY),
                             "The help file " + page + " cannot be opened: " + ShellErrorText(opened));
  if (!status.Ok()) MessageBoxA(Owner_(), status.Description.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
  return status;
}

}  // namespace capsmith::win32

// xcapt32.exe: builds the windows from the form tables, gives the core its Win32
// platform, and connects the events the windows deliver to the program.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/application.h"
#include "platform/win32/win32_background.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_printer.h"
#include "platform/win32/win32_window_system.h"

namespace {

using namespace capsmith;
using namespace capsmith::win32;

// The running program's directory, as the system names it: "C:\caps", or "D:\" for a
// drive root (the core drops that backslash).
std::string ProgramDirectory() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  const std::size_t cut = dir.find_last_of('\\');
  if (cut == std::string::npos) return {};
  dir.resize(cut);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return dir;
}

// The user's data directory and a directory of the program's own among the user's
// temporary files: where it keeps what its own directory will not take.
std::string DataDirectory() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableA("APPDATA", path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  return std::string(path, length) + "\\Capsmith";
}

std::string TempDirectory() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof path, path);
  if (length == 0 || length >= sizeof path) return {};
  std::string dir(path, length);
  if (dir.back() != '\\') dir += '\\';
  return dir + "Capsmith";
}

void ToStandardError(const std::string& line) {
  std::fprintf(stderr, "xcapt32: %s\n", line.c_str());
  std::fflush(stderr);
}

int ShiftState() {
  int shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

// Key preview: a form whose table asks for it sees the keys it names before whichever
// of its controls has the focus; the key still goes on to that control. The tables' key
// codes are the system's virtual-key codes.
void PreviewKey(const Win32WindowSystem& windows, Events& target, const MSG& msg) {
  for (FormId form : kAllForms) {
    const FormDef& table = FormTable(form);
    HWND window = windows.Window(form);
    if (!(table.Flags & kKeyPreview) || !window || (msg.hwnd != window && !IsChild(window, msg.hwnd)))
      continue;
    for (int key : table.KeyDownKeys)
      if (msg.wParam == static_cast<WPARAM>(key)) target.KeyDown(form, key, ShiftState());
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The windows and timers deliver their events here, to the program once it exists.
  EventTarget events;
  auto windows = std::make_unique<Win32WindowSystem>(instance, events);
  Win32WindowSystem* win = windows.get();
  win->Load(FormId::startfrm);
  // The forms the timers live on exist from the start (the print surface stays hidden).
  for (TimerId timer : kAllTimers) win->Load(TimerForm(timer));
  HWND mainWindow = win->Window(FormId::startfrm);
  if (!mainWindow) return 1;

  auto platform = std::make_unique<Platform>();
  // The clipboard's notifications must reach it from the moment it asks for them.
  Win32Clipboard* clipboardSeen = nullptr;  // not owned: the platform owns it
  win->SetWindowHook(FormId::startfrm,
                     [&clipboardSeen, &events](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                       // The session ends: the system ends the program once this returns. What no text file
                       // took is on disk already; it is named once more.
                       if (message == WM_ENDSESSION && wParam) {
                         events.SystemEnding("the Windows session is ending");
                         result = 0;
                         return true;
                       }
                       return clipboardSeen && clipboardSeen->HandleMessage(message, wParam, lParam, result);
                     });
  auto clipboard = std::make_unique<Win32Clipboard>(mainWindow);
  clipboardSeen = clipboard.get();
  // Stop listening, or leave the viewer chain whole for the programs after us; a picture
  // being written on its thread leaves nothing behind.
  win->SetBeforeQuit([&clipboardSeen] {
    clipboardSeen->StopNotifications();
    RemoveUnfinishedFiles();
  });

  const OwnerWindow owner = [win] { return win->Window(FormId::startfrm); };
  auto timers = std::make_unique<Win32Timers>(*win);
  platform->Clip = std::move(clipboard);
  platform->Files = std::make_unique<Win32FileSystem>();
  platform->Dialogs = std::make_unique<Win32FileDialog>(owner);
  platform->Messages = std::make_unique<Win32MessageBoxes>(owner);
  platform->Print = std::make_unique<Win32Printer>(*win);
  platform->Help = std::make_unique<Win32HelpEngine>(owner);
  // The keys as the main loop below takes them, also while a picture is written.
  const auto keys = [win, &events](MSG& msg) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) PreviewKey(*win, events, msg);
    return win->DialogKey(msg);  // Tab, arrows, Enter, Esc; dispatched there
  };
  platform->Aside = std::make_unique<Win32Background>(keys);
  platform->Clock = std::move(timers);
  platform->Windows = std::move(windows);
  platform->ProgramDirectory = ProgramDirectory();
  platform->PathSeparator = '\\';
  platform->DataDirectory = DataDirectory();
  platform->TempDirectory = TempDirectory();
  platform->ToStandardError = ToStandardError;

  Application app(std::move(platform));
  events.Connect(&app);
  app.Form_Load();

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (keys(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// capsmith_driver.exe: drives xcapt32.exe under Wine for the end-to-end tests. It owns
// clipboard data with a window of its own and pumps messages while it waits, finds
// windows, message boxes and file dialogs by class and title, and answers them.
//
//   put-text TEXT | put-dib FILE.bmp | put-bitmap FILE.bmp | put-other   [--timeout S] [--no-wait]
//       puts the data and waits until someone empties the clipboard (exit 0), or times out (3)
//   put-unicode HEX                       the same for a text given as the hex digits of its UTF-8,
//                                         put as CF_UNICODETEXT alone (the system makes CF_TEXT)
//   put-marked TEXT MARK...               the same for a text with its owner's marks beside it:
//                                         exclude, viewer-ignore, history=N (a DWORD N)
//   put-delayed TEXT                      the same for a text promised (delayed rendering) and
//                                         rendered only when someone asks for it
//       --hang S                          after putting, the owner's thread is stuck for S seconds:
//                                         it answers nothing (no render, no news of an empty)
//   clipboard                             lists the formats; exit 0 when empty, 1 otherwise
//   text                                  prints the clipboard's text; exit 1 when it has none
//   clipboard-holder                      the class of the window that has the clipboard open, or
//                                         "none" (asks without opening it, so never waits)
//   wait-window CLASS TITLE [--gone]      waits for a visible window (or for none); prints it
//   window-info CLASS TITLE               visible, iconic, style, window and client rectangles,
//                                         owner, whether the shell puts it in the taskbar, and
//                                         the X window Wine shows it in
//   z-order CLASS...                      the visible windows of these classes, top first
//   activate CLASS TITLE                  restores the window if minimised and brings it forward
//   focus                                 the window with the keyboard focus (FORM.NAME for the
//                                         program's controls) and the foreground window's class
//   record-open FILE ARGS...              appends ARGS to FILE, one line (a test's "browser")
//   control-text CLASS TITLE CONTROL      the text of a control (its id, or FORM.NAME)
//   click CLASS TITLE CONTROL             posts BM_CLICK to a control
//   checked CLASS TITLE CONTROL           prints 1 when the option button is chosen, else 0
//   count-windows CLASS TITLE             prints how many visible windows match
//   menu ITEM                             posts the menu command ITEM to the main window
//   end-session                           tells the main window that the session ends, as Windows
//                                         does at a log-off (WM_QUERYENDSESSION, WM_ENDSESSION)
//   key-f1 [CLASS TITLE CONTROL]          posts an F1 key press to the control (or the main window)
//   answer TITLE ID                       waits for a message box, prints its texts, presses ID
//   file-dialog TITLE PATH|--cancel       waits for a file dialog, prints its file name and
//                                         file type, enters PATH (or cancels)
// TITLE "*" matches any title. Exit codes: 0 done, 1 not as asked, 2 usage, 3 timed out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_ids.h"

namespace {

using capsmith::FormId;

DWORD TimeoutMs = 20000;
DWORD HangMs = 0;
bool NoWait = false;
bool Taken = false;
std::string Promised;  // the text of put-delayed, rendered on request

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Pumps messages for a while, so that a clipboard owner answers and timers run.
void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

template <typename Predicate>
bool WaitFor(Predicate done) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start > TimeoutMs) return false;
    PumpFor(50);
  }
}

std::string ClassOf(HWND hwnd) {
  char name[256] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// WM_GETTEXT works across processes for every control, unlike GetWindowText.
std::string TextOf(HWND hwnd) {
  char text[4096] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      &got);
  return text;
}

struct Search {
  std::string Class;
  std::string Title;
  int NeedControl = 0;
  HWND Found = nullptr;
};

HWND FindDescendant(HWND parent, int id);

BOOL CALLBACK TopLevel(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (ClassOf(hwnd) != s->Class) return TRUE;
  if (s->Title != "*" && TextOf(hwnd) != s->Title) return TRUE;
  if (s->NeedControl) {
    HWND control = FindDescendant(hwnd, s->NeedControl);
    if (!control || !IsWindowEnabled(hwnd) || !IsWindowVisible(control)) return TRUE;
  }
  s->Found = hwnd;
  return FALSE;
}

HWND FindTop(const std::string& cls, const std::string& title, int needControl = 0) {
  Search s{cls, title, needControl, nullptr};
  EnumWindows(TopLevel, reinterpret_cast<LPARAM>(&s));
  return s.Found;
}

struct Counter {
  std::string Class, Title;
  int Count = 0;
};

BOOL CALLBACK CountTop(HWND hwnd, LPARAM param) {
  auto* c = reinterpret_cast<Counter*>(param);
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == c->Class && (c->Title == "*" || TextOf(hwnd) == c->Title))
    ++c->Count;
  return TRUE;
}

struct ChildSearch {
  int Id = 0;
  const char* Class = nullptr;
  HWND Found = nullptr;
  std::vector<HWND>* All = nullptr;
};

BOOL CALLBACK Child(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<ChildSearch*>(param);
  if (s->All) {
    s->All->push_back(hwnd);
    return TRUE;
  }
  if (s->Id && GetDlgCtrlID(hwnd) != s->Id) return TRUE;
  if (s->Class && ClassOf(hwnd) != s->Class) return TRUE;
  s->Found = hwnd;
  return FALSE;
}

HWND FindDescendant(HWND parent, int id) {
  ChildSearch s{id, nullptr, nullptr, nullptr};
  EnumChildWindows(parent, Child, reinterpret_cast<LPARAM>(&s));
  return s.Found;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  ChildSearch s{0, nullptr, nullptr, &all};
  EnumChildWindows(parent, Child, reinterpret_cast<LPARAM>(&s));
  return all;
}

// A control named by its id, or as FORM.NAME from the form tables.
int ControlIdOf(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return static_cast<int>(std::strtol(name.c_str(), nullptr, 0));
  const std::string form = name.substr(0, dot), control = name.substr(dot + 1);
  for (FormId id : {FormId::startfrm, FormId::Form2, FormId::AboutBox})
    if (form == capsmith::FormName(id)) return capsmith::win32::ControlId(id, control);
  return 0;
}

HWND MainWindow() { return FindTop(capsmith::win32::FormClassName(FormId::startfrm), "*"); }

// --- clipboard ---

HGLOBAL Global(const void* data, std::size_t size);

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROYCLIPBOARD) Taken = true;
  if (message == WM_RENDERFORMAT && wParam == CF_TEXT) {
    SetClipboardData(CF_TEXT, Global(Promised.c_str(), Promised.size() + 1));
    return 0;
  }
  if (message == WM_RENDERALLFORMATS) return 0;  // leaving: the promise goes with us
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND OwnerWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CapsmithDriverOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, "capsmith driver", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

std::string Unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 == in.size()) {
      out += in[i];
      continue;
    }
    const char c = in[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 't')
      out += '\t';
    else if (c == 'x' && i + 2 < in.size() + 1) {
      out += static_cast<char>(std::strtol(in.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

bool ReadFileBytes(const char* path, std::string& bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return true;
}

HGLOBAL Global(const void* data, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

struct Item {
  UINT Format;
  HANDLE Data;
};

// Puts the formats; the owner window answers WM_DESTROYCLIPBOARD while we wait.
int Put(const std::vector<Item>& items) {
  HWND owner = OwnerWindow();
  if (!owner) return 1;
  for (const Item& item : items)
    if (!item.Data && Promised.empty()) return 1;
  bool opened = false;
  for (int i = 0; i < 50 && !opened; ++i) {
    opened = OpenClipboard(owner) != FALSE;
    if (!opened) PumpFor(20);
  }
  if (!opened) return 1;
  EmptyClipboard();
  Taken = false;  // our own EmptyClipboard told nobody but us
  bool put = true;
  // A promise (no data) returns no handle whether or not it was taken.
  for (const Item& item : items)
    put = (SetClipboardData(item.Format, item.Data) != nullptr || !item.Data) && put;
  CloseClipboard();
  if (!put) return 1;
  if (HangMs) Sleep(HangMs);  // stuck: whoever asks us anything waits
  if (NoWait) return 0;
  return WaitFor([] { return Taken; }) ? 0 : 3;
}

int Put(UINT format, HANDLE data) { return Put(std::vector<Item>{{format, data}}); }

// A text and the marks its owner sets to keep it from monitors and histories.
int PutMarked(const std::string& text, const std::vector<std::string>& marks) {
  std::vector<Item> items{{CF_TEXT, Global(text.c_str(), text.size() + 1)}};
  for (const std::string& mark : marks) {
    DWORD value = 0;
    const char* name = nullptr;
    if (mark == "exclude") {
      name = "ExcludeClipboardContentFromMonitorProcessing";
    } else if (mark == "viewer-ignore") {
      name = "Clipboard Viewer Ignore";
    } else if (mark.compare(0, 8, "history=") == 0) {
      name = "CanIncludeInClipboardHistory";
      value = static_cast<DWORD>(std::strtoul(mark.c_str() + 8, nullptr, 0));
    } else {
      return 2;
    }
    items.push_back({RegisterClipboardFormatA(name), Global(&value, sizeof value)});
  }
  return Put(items);
}

int ClipboardTextOut() {
  if (!OpenClipboard(nullptr)) {
    std::printf("busy\n");
    return 1;
  }
  int status = 1;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* text = static_cast<const char*>(GlobalLock(data))) {
      std::printf("%s\n", text);
      GlobalUnlock(data);
      status = 0;
    }
  }
  CloseClipboard();
  return status;
}

int PutDibOrBitmap(const char* file, bool asBitmap) {
  std::string bmp;
  if (!ReadFileBytes(file, bmp) || bmp.size() < 14 + 40 || bmp.compare(0, 2, "BM") != 0) return 2;
  const std::string packed = bmp.substr(14);
  if (!asBitmap) return Put(CF_DIB, Global(packed.data(), packed.size()));
  // A device bitmap: Wine cannot hand a DIB section to another process.
  DWORD offBits = 0;
  std::memcpy(&offBits, bmp.data() + 10, 4);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap =
      CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bmp.data() + offBits, info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return Put(CF_BITMAP, bitmap);
}

int Clipboard() {
  if (!OpenClipboard(nullptr)) {
    std::printf("busy\n");
    return 1;
  }
  int count = 0;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f), ++count) {
    char name[128] = {};
    if (!GetClipboardFormatNameA(f, name, sizeof name)) std::snprintf(name, sizeof name, "#%u", f);
    std::printf("%s\n", name);
  }
  CloseClipboard();
  if (count == 0) std::printf("empty\n");
  return count == 0 ? 0 : 1;
}

// --- windows and dialogs ---

int WindowInfo(HWND hwnd) {
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  const LONG exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  // The shell's rule: a visible window is in the taskbar when it asks to be, or when it
  // is neither owned nor a tool window.
  const bool taskbar =
      IsWindowVisible(hwnd) && ((exStyle & WS_EX_APPWINDOW) || (!owner && !(exStyle & WS_EX_TOOLWINDOW)));
  // Wine's X11 driver keeps the X window of a top-level window in this property: the
  // tests look at the window from the X side (screenshots) with it.
  const auto xwindow = reinterpret_cast<UINT_PTR>(GetPropA(hwnd, "__wine_x11_whole_window"));
  std::printf(
      "hwnd=%p\nvisible=%d\niconic=%d\nstyle=0x%08lx\nexstyle=0x%08lx\nrect=%ld,%ld,%ld,%ld\nclient=%ld,%ld\n"
      "menu=%d\ntitle=%s\nowner=%s\nowner-visible=%d\ntaskbar=%d\nxwindow=%lu\n",
      static_cast<void*>(hwnd), IsWindowVisible(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0,
      static_cast<unsigned long>(GetWindowLongA(hwnd, GWL_STYLE)), static_cast<unsigned long>(exStyle),
      outer.left, outer.top, outer.right, outer.bottom, client.right - client.left,
      client.bottom - client.top, GetMenu(hwnd) ? 1 : 0, TextOf(hwnd).c_str(),
      owner ? ClassOf(owner).c_str() : "", owner && IsWindowVisible(owner) ? 1 : 0, taskbar ? 1 : 0,
      static_cast<unsigned long>(xwindow));
  return 0;
}

// A window as the tests name it: FORM.NAME for a control of the program's forms.
std::string NameOf(HWND hwnd) {
  if (!hwnd) return "none";
  if (HWND parent = GetParent(hwnd))
    for (FormId id : {FormId::startfrm, FormId::Form2, FormId::AboutBox})
      if (ClassOf(parent) == capsmith::win32::FormClassName(id))
        if (const auto* c = capsmith::win32::ControlById(capsmith::FormTable(id), GetDlgCtrlID(hwnd)))
          return std::string(capsmith::FormName(id)) + "." + c->Name;
  return ClassOf(hwnd);
}

int Focus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  HWND foreground = GetForegroundWindow();
  if (!foreground || !GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info)) return 1;
  std::printf("focus=%s\nforeground=%s\n", NameOf(info.hwndFocus).c_str(), ClassOf(foreground).c_str());
  return 0;
}

int ZOrder(const std::vector<std::string>& classes) {
  for (HWND hwnd = GetTopWindow(nullptr); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
    if (!IsWindowVisible(hwnd)) continue;
    for (const std::string& cls : classes)
      if (ClassOf(hwnd) == cls) std::printf("%s\n", cls.c_str());
  }
  return 0;
}

int RecordOpen(const std::string& file, const std::vector<std::string>& args) {
  FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) return 1;
  for (std::size_t i = 0; i < args.size(); ++i) std::fprintf(f, "%s%s", i ? " " : "", args[i].c_str());
  std::fprintf(f, "\n");
  return std::fclose(f) == 0 ? 0 : 1;
}

int Answer(const std::string& title, int id) {
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = FindTop("#32770", title, id)) != nullptr; })) return 3;
  for (HWND child : Descendants(box))
    if (ClassOf(child) == "Static" || ClassOf(child) == "STATIC")
      if (std::string text = TextOf(child); !text.empty()) std::printf("text=%s\n", text.c_str());
  std::fflush(stdout);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(FindDescendant(box, id)));
  return 0;
}

int FileDialog(const std::string& title, const std::string& path) {
  constexpr int kFileNameBox = 0x47c;  // cmb13: the file name combo box
  HWND dialog = nullptr;
  if (!WaitFor([&] { return (dialog = FindTop("#32770", title, kFileNameBox)) != nullptr; })) return 3;
  HWND box = FindDescendant(dialog, kFileNameBox);
  // The edit lies inside the combo box (inside a ComboBoxEx in Wine's dialog).
  for (HWND child : Descendants(box))
    if (ClassOf(child) == "Edit") box = child;
  std::printf("filename=%s\n", TextOf(box).c_str());
  if (HWND types = FindDescendant(dialog, 0x470))  // cmb1: the file type list
    std::printf("filter=%s\n", TextOf(types).c_str());
  std::fflush(stdout);
  PumpFor(200);  // let the dialog finish its start-up before typing into it
  if (path == "--cancel") {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: capsmith_driver COMMAND ARGS (see driver.cpp)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool gone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--timeout" && i + 1 < argc)
      TimeoutMs = static_cast<DWORD>(std::atof(argv[++i]) * 1000);
    else if (a == "--hang" && i + 1 < argc)
      HangMs = static_cast<DWORD>(std::atof(argv[++i]) * 1000);
    else if (a == "--no-wait")
      NoWait = true;
    else if (a == "--gone")
      gone = true;
    else
      args.push_back(a);
  }
  if (args.empty()) return Usage();
  const std::string& cmd = args[0];
  const std::size_t n = args.size();

  if (cmd == "put-text" && n == 2) {
    const std::string text = Unescape(args[1]);
    return Put(CF_TEXT, Global(text.c_str(), text.size() + 1));
  }
  if (cmd == "put-unicode" && n == 2) {
    std::string utf8;
    for (std::size_t i = 0; i + 1 < args[1].size(); i += 2)
      utf8 += static_cast<char>(std::strtol(args[1].substr(i, 2).c_str(), nullptr, 16));
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return Put(CF_UNICODETEXT, Global(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
  }
  if (cmd == "put-delayed" && n == 2) {
    Promised = Unescape(args[1]);
    return Put(CF_TEXT, nullptr);
  }
  if (cmd == "put-dib" && n == 2) return PutDibOrBitmap(args[1].c_str(), false);
  if (cmd == "put-bitmap" && n == 2) return PutDibOrBitmap(args[1].c_str(), true);
  if (cmd == "put-other" && n == 1) {
    const char data[] = "<files/>";
    return Put(RegisterClipboardFormatA("Capsmith Test Other"), Global(data, sizeof data));
  }
  if (cmd == "put-marked" && n >= 3)
    return PutMarked(Unescape(args[1]), std::vector<std::string>(args.begin() + 2, args.end()));
  if (cmd == "clipboard" && n == 1) return Clipboard();
  if (cmd == "text" && n == 1) return ClipboardTextOut();
  if (cmd == "clipboard-holder" && n == 1) {
    HWND holder = GetOpenClipboardWindow();
    std::printf("%s\n", holder ? ClassOf(holder).c_str() : "none");
    return 0;
  }
  if (cmd == "wait-window" && n == 3) {
    HWND hwnd = nullptr;
    const bool ok = WaitFor([&] {
      hwnd = FindTop(args[1], args[2]);
      return gone ? hwnd == nullptr : hwnd != nullptr;
    });
    if (hwnd) std::printf("hwnd=%p\n", static_cast<void*>(hwnd));
    return ok ? 0 : 3;
  }
  if (cmd == "window-info" && n == 3) {
    HWND hwnd = FindTop(args[1], args[2]);
    return hwnd ? WindowInfo(hwnd) : 1;
  }
  if (cmd == "z-order" && n >= 2) return ZOrder(std::vector<std::string>(args.begin() + 1, args.end()));
  if (cmd == "activate" && n == 3) {
    HWND hwnd = FindTop(args[1], args[2]);
    if (!hwnd) return 1;
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    return SetForegroundWindow(hwnd) ? 0 : 1;
  }
  if (cmd == "focus" && n == 1) return Focus();
  if (cmd == "record-open" && n >= 2)
    return RecordOpen(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  if ((cmd == "control-text" || cmd == "click" || cmd == "checked") && n == 4) {
    HWND top = FindTop(args[1], args[2]);
    HWND control = top ? FindDescendant(top, ControlIdOf(args[3])) : nullptr;
    if (!control) return 1;
    if (cmd == "click")
      PostMessageA(control, BM_CLICK, 0, 0);
    else if (cmd == "checked")
      std::printf("%d\n", SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    else
      std::printf("%s\n", TextOf(control).c_str());
    return 0;
  }
  if (cmd == "count-windows" && n == 3) {
    Counter c{args[1], args[2]};
    EnumWindows(CountTop, reinterpret_cast<LPARAM>(&c));
    std::printf("%d\n", c.Count);
    return 0;
  }
  if (cmd == "menu" && n == 2) {
    HWND main = MainWindow();
    const int id = capsmith::win32::MenuCommandId(capsmith::FormId::startfrm, args[1]);
    if (!main || !id) return 1;
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return 0;
  }
  if (cmd == "end-session" && n == 1) {
    HWND main = MainWindow();
    if (!main) return 1;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
      return 3;
    if (!answer) return 1;  // refused
    return SendMessageTimeoutA(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer)
               ? 0
               : 3;
  }
  if (cmd == "key-f1" && (n == 1 || n == 4)) {
    HWND top = n == 1 ? nullptr : FindTop(args[1], args[2]);
    HWND target = n == 1 ? MainWindow() : top ? FindDescendant(top, ControlIdOf(args[3])) : nullptr;
    if (!target) return 1;
    PostMessageA(target, WM_KEYDOWN, VK_F1, 0x003B0001);
    PostMessageA(target, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC03B0001u));
    return 0;
  }
  if (cmd == "answer" && n == 3) return Answer(args[1], ControlIdOf(args[2]));
  if (cmd == "file-dialog" && n == 3) return FileDialog(args[1], args[2]);
  return Usage();
}

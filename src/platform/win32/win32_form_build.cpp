// Native windows built from the form tables: one function per table, one switch on the
// control kind, twips converted with the display's real DPI.
#include <cmath>

#include "platform/win32/win32_ids.h"
#include "platform/win32/win32_resources.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {
namespace {

bool HasColour(std::uint32_t rgb) { return rgb != kDefaultColour; }

// A group box paints its frame and caption but not its inside, which the form's own
// painting leaves out (WS_CLIPCHILDREN): fill it with the frame's colour.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto original = reinterpret_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_USERDATA));
  if (message == WM_ERASEBKGND) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(GetParent(hwnd), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(hwnd)));
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return CallWindowProcA(original, hwnd, message, wParam, lParam);
}

DWORD FormStyle(const FormDef& table) {
  DWORD style = WS_CLIPCHILDREN;
  if (table.Flags & kBorderless) return style | WS_POPUP;
  // A caption and a fixed border; without the control menu there is no close button.
  if (table.Flags & kFixedDialog)
    style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
  else
    style |= WS_OVERLAPPED | WS_CAPTION | WS_BORDER;
  if (!(table.Flags & kNoControlBox)) style |= WS_SYSMENU | WS_MINIMIZEBOX;
  return style;
}

// The kind of face each form font is, so that a system lacking the face substitutes one
// of the same kind (a serif for Times New Roman) rather than its one default face.
BYTE FontFamily(const std::string& face) {
  struct Kind {
    const char* Face;
    BYTE Family;
  };
  static const Kind kKinds[] = {
      {"MS Sans Serif", FF_SWISS | VARIABLE_PITCH},
      {"Times New Roman", FF_ROMAN | VARIABLE_PITCH},
      {"System", FF_SWISS | VARIABLE_PITCH},
  };
  for (const Kind& kind : kKinds)
    if (face == kind.Face) return kind.Family;
  return FF_DONTCARE | DEFAULT_PITCH;
}

DWORD FormExStyle(const FormDef& table) {
  if (table.Flags & kBorderless) return WS_EX_TOOLWINDOW;  // not in the taskbar
  if (table.Flags & kFixedDialog) return WS_EX_DLGMODALFRAME;
  return 0;
}

}  // namespace

COLORREF TableColour(std::uint32_t rgb) {
  if (rgb == kSystemWindow) return GetSysColor(COLOR_WINDOW);
  const Rgb c = UnpackColour(rgb);
  return RGB(c.Red, c.Green, c.Blue);
}

int Win32WindowSystem::PixelsX(double twips) const { return TwipsToPixels(twips, DpiX_); }
int Win32WindowSystem::PixelsY(double twips) const { return TwipsToPixels(twips, DpiY_); }

HFONT Win32WindowSystem::Font(const FontDef& font, const FontDef& formFont) {
  const FontDef& use = font.Name.empty() ? formFont : font;
  if (use.Name.empty()) return nullptr;
  const std::string key = use.Name + "|" + std::to_string(use.Points) + (use.Bold ? "|b" : "|");
  auto it = Fonts_.find(key);
  if (it != Fonts_.end()) return it->second;
  // Asked for by name and kind at its point size; the system substitutes where it lacks
  // the face.
  const int height = -static_cast<int>(std::lround(use.Points * DpiY_ / 72.0));
  HFONT created = CreateFontA(height, 0, 0, 0, use.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              FontFamily(use.Name), use.Name.c_str());
  Fonts_[key] = created;
  return created;
}

HBRUSH Win32WindowSystem::Brush(COLORREF colour) {
  auto it = Brushes_.find(colour);
  if (it != Brushes_.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(colour);
  Brushes_[colour] = brush;
  return brush;
}

HWND Win32WindowSystem::HiddenOwner() {
  if (!Hidden_) {
    // Never shown: it owns the forms that must stay out of the taskbar.
    Hidden_ =
        CreateWindowExA(0, kHiddenOwnerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, Instance_, nullptr);
  }
  return Hidden_;
}

void Win32WindowSystem::RegisterClasses() {
  WNDCLASSA hidden{};
  hidden.lpfnWndProc = DefWindowProcA;
  hidden.hInstance = Instance_;
  hidden.lpszClassName = kHiddenOwnerClass;
  RegisterClassA(&hidden);
  Icon_ = LoadIconA(Instance_, MAKEINTRESOURCEA(kIconApp));
  if (!Icon_) Icon_ = LoadIconA(nullptr, IDI_APPLICATION);
  for (FormId id : kAllForms) {
    const FormDef& table = FormTable(id);
    const std::string name = FormClassName(id);
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = Instance_;
    wc.hIcon = (table.Flags & kAppIcon) ? Icon_ : nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // painted from the table's colour
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
  }
}

HMENU Win32WindowSystem::BuildMenu(const FormDef& table) {
  if (table.Menus.empty()) return nullptr;
  HMENU bar = CreateMenu();
  for (const MenuDef& top : table.Menus) {
    if (!top.Parent.empty()) continue;
    HMENU popup = nullptr;
    for (const MenuDef& item : table.Menus) {
      if (item.Parent != top.Name) continue;
      if (!popup) popup = CreatePopupMenu();
      if (item.Caption == "-")
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      else
        AppendMenuA(popup, MF_STRING, MenuCommandId(table.Id, item.Name), item.Caption.c_str());
    }
    // An item without a submenu (E&xit) is a command on the menu bar itself.
    if (popup)
      AppendMenuA(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), top.Caption.c_str());
    else
      AppendMenuA(bar, MF_STRING, MenuCommandId(table.Id, top.Name), top.Caption.c_str());
  }
  return bar;
}

HWND Win32WindowSystem::BuildControl(FormWindow& form, const ControlDef& c, int id) {
  const FormDef& table = FormTable(form.Id);
  const char* windowClass = nullptr;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | ((c.Flags & kHidden) ? 0 : WS_VISIBLE);
  DWORD exStyle = 0;
  Look look;
  switch (c.Kind) {
    case ControlKind::Frame:
      windowClass = "BUTTON";
      style |= WS_GROUP | BS_GROUPBOX;
      look.Back = GetSysColor(COLOR_BTNFACE), look.HasBack = true;
      break;
    case ControlKind::OptionButton: {
      windowClass = "BUTTON";
      style |= BS_AUTORADIOBUTTON;
      // The options of a frame are one group, which checks one at a time and which the
      // arrow keys move in. Tab stops at it once, at the chosen option: the system moves
      // the tab stop with the check, so that Tab never lands on (and so chooses) another.
      bool first = true;
      for (const ControlDef& other : table.Controls) {
        if (&other == &c) break;
        if (other.Kind == ControlKind::OptionButton && other.Parent == c.Parent) first = false;
      }
      if (first) style |= WS_GROUP;
      if (c.Flags & kSelected) style |= WS_TABSTOP;
      look.Back = GetSysColor(COLOR_BTNFACE), look.HasBack = true;
      break;
    }
    case ControlKind::TextBox:
      windowClass = "EDIT";
      exStyle |= WS_EX_CLIENTEDGE;
      style |= WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL;
      // Enter still starts a new line in a status box; Tab leaves it.
      if (c.Flags & kMultiLine) style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
      if (c.Flags & kHScroll) style |= WS_HSCROLL;
      break;
    case ControlKind::CommandButton:
      windowClass = "BUTTON";
      // A coloured button draws itself: the standard one always has the face colour.
      style |= WS_GROUP | WS_TABSTOP | (HasColour(c.BackColour) ? BS_OWNERDRAW : BS_PUSHBUTTON);
      break;
    case ControlKind::Label:
      windowClass = "STATIC";
      style |= WS_GROUP | SS_NOPREFIX | ((c.Flags & kAlignCentre) ? SS_CENTER : SS_LEFT);
      break;
    case ControlKind::PictureBox:
    case ControlKind::Line:
      return nullptr;  // drawn by the form itself (Render)
    case ControlKind::Timer:
    case ControlKind::CommonDialog:
      return nullptr;  // no window
  }
  if (HasColour(c.BackColour)) look.Back = TableColour(c.BackColour), look.HasBack = true;
  if (HasColour(c.ForeColour)) look.Fore = TableColour(c.ForeColour), look.HasFore = true;
  look.Font = Font(c.Font, table.Font);

  // A frame's controls are placed relative to it, but stay children of the form so
  // that their colour and command messages reach the form.
  double left = c.Left, top = c.Top;
  if (!c.Parent.empty())
    if (const ControlDef* frame = FindControl(table, c.Parent)) left += frame->Left, top += frame->Top;

  HWND hwnd = CreateWindowExA(exStyle, windowClass, c.Caption.c_str(), style, PixelsX(left), PixelsY(top),
                              PixelsX(c.Width), PixelsY(c.Height), form.Hwnd,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), Instance_, nullptr);
  if (!hwnd) return nullptr;
  if (c.Kind == ControlKind::Frame)
    SetWindowLongA(hwnd, GWL_USERDATA, SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG>(FrameProc)));
  if (look.Font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(look.Font), FALSE);
  if (c.Kind == ControlKind::OptionButton && (c.Flags & kSelected))
    SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
  form.Looks[hwnd] = look;
  return hwnd;
}

void Win32WindowSystem::SetZOrder(FormWindow& form, const FormDef& table) {
  // Frames lie beneath everything; the rest stack in table order, so that Text4 lies
  // over the frame's top edge and the option buttons over the frame.
  HWND after = HWND_TOP;
  for (int pass = 0; pass < 2; ++pass) {
    for (const ControlDef& c : table.Controls) {
      if ((c.Kind == ControlKind::Frame) != (pass == 1)) continue;
      auto it = form.Controls.find(c.Name);
      if (it == form.Controls.end()) continue;
      SetWindowPos(it->second, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = it->second;
    }
  }
}

void Win32WindowSystem::FitClientArea(FormWindow& form, const FormDef& table) {
  SIZE want{PixelsX(table.Width), PixelsY(table.Height)};
  if (table.Flags & kMaximisedWhenShown)
    want = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The menu bar may wrap onto a second line in a narrow window, which AdjustWindowRect
  // cannot know: measure the real client area and grow the window by what is missing.
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT client{}, outer{};
    GetClientRect(form.Hwnd, &client);
    GetWindowRect(form.Hwnd, &outer);
    const int dx = want.cx - (client.right - client.left);
    const int dy = want.cy - (client.bottom - client.top);
    if (dx == 0 && dy == 0) return;
    SetWindowPos(form.Hwnd, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32WindowSystem::Build(FormId id) {
  FormWindow& form = Form(id);
  const FormDef& table = FormTable(id);
  form = FormWindow{};
  form.Owner = this;
  form.Id = id;
  form.Menu = BuildMenu(table);

  const DWORD style = FormStyle(table);
  const DWORD exStyle = FormExStyle(table);
  RECT rect{0, 0, PixelsX(table.Width), PixelsY(table.Height)};
  if (table.Flags & kMaximisedWhenShown)
    rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  AdjustWindowRectEx(&rect, style, form.Menu != nullptr, exStyle);
  // No form is owned by another: "Activate" minimises the main window alone, and the
  // About box stays up while it is and can lie behind it. A captioned form that is not
  // in the taskbar is owned by the program's hidden window instead, which keeps it out
  // (a tool window is out of it by itself).
  HWND owner = nullptr;
  if (!(table.Flags & kShowInTaskbar) && !(exStyle & WS_EX_TOOLWINDOW)) owner = HiddenOwner();
  const std::string className = FormClassName(id);
  CreateWindowExA(exStyle, className.c_str(), table.Caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                  rect.right - rect.left, rect.bottom - rect.top, owner, form.Menu, Instance_, &form);
  if (!form.Hwnd) return;  // set by WM_NCCREATE

  int index = 0;
  for (const ControlDef& c : table.Controls) {
    if (HWND hwnd = BuildControl(form, c, kFirstControlId + index)) form.Controls[c.Name] = hwnd;
    ++index;
  }
  SetZOrder(form, table);
  FitClientArea(form, table);
}

}  // namespace capsmith::win32

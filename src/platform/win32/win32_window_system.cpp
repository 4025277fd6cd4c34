#include "platform/win32/win32_window_system.h"

#include <algorithm>
#include <cmath>

#include "capture/dib.h"
#include "platform/win32/win32_ids.h"

namespace capsmith::win32 {

Win32WindowSystem::Win32WindowSystem(HINSTANCE instance, Events& target)
    : Instance_(instance), Target_(target) {
  HDC screen = GetDC(nullptr);
  if (screen) {
    DpiX_ = GetDeviceCaps(screen, LOGPIXELSX);
    DpiY_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  if (DpiX_ <= 0) DpiX_ = 96;
  if (DpiY_ <= 0) DpiY_ = 96;
  RegisterClasses();
}

Win32WindowSystem::~Win32WindowSystem() {
  for (auto& [id, form] : Forms_)
    if (form.Hwnd) DestroyWindow(form.Hwnd);
  if (Hidden_) DestroyWindow(Hidden_);
  for (auto& [key, font] : Fonts_)
    if (font) DeleteObject(font);
  for (auto& [colour, brush] : Brushes_) DeleteObject(brush);
}

HWND Win32WindowSystem::Window(FormId form) const {
  auto it = Forms_.find(static_cast<int>(form));
  return it == Forms_.end() ? nullptr : it->second.Hwnd;
}

HWND Win32WindowSystem::Control(FormId form, const std::string& control) const {
  auto it = Forms_.find(static_cast<int>(form));
  if (it == Forms_.end()) return nullptr;
  auto c = it->second.Controls.find(control);
  return c == it->second.Controls.end() ? nullptr : c->second;
}

SIZE Win32WindowSystem::ClientSize(FormId form) {
  RECT client{};
  if (HWND hwnd = Window(form)) GetClientRect(hwnd, &client);
  return {client.right - client.left, client.bottom - client.top};
}

Twips Win32WindowSystem::ScreenSize() {
  return {PixelsToTwips(GetSystemMetrics(SM_CXSCREEN), DpiX_),
          PixelsToTwips(GetSystemMetrics(SM_CYSCREEN), DpiY_)};
}

Twips Win32WindowSystem::FormSize(FormId form) {
  RECT outer{};
  if (HWND hwnd = Window(form)) GetWindowRect(hwnd, &outer);
  return {PixelsToTwips(outer.right - outer.left, DpiX_), PixelsToTwips(outer.bottom - outer.top, DpiY_)};
}

void Win32WindowSystem::Move(FormId form, double left, double top) {
  if (HWND hwnd = Window(form))
    SetWindowPos(hwnd, nullptr, PixelsX(left), PixelsY(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowSystem::SetCaption(FormId form, const std::string& caption) {
  if (HWND hwnd = Window(form)) SetWindowTextA(hwnd, caption.c_str());
}

void Win32WindowSystem::Load(FormId form) {
  if (!Window(form)) Build(form);
}

void Win32WindowSystem::Show(FormId form) {
  Load(form);
  HWND hwnd = Window(form);
  if (!hwnd) return;
  if (FormTable(form).Flags & kMaximisedWhenShown) {
    // Over the whole screen, not only the work area a maximised window would get.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW);
  } else {
    ShowWindow(hwnd, IsIconic(hwnd) ? SW_SHOWMINNOACTIVE : SW_SHOW);
    if (!IsIconic(hwnd)) {
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetForegroundWindow(hwnd);
    }
  }
}

void Win32WindowSystem::Hide(FormId form) {
  if (HWND hwnd = Window(form)) ShowWindow(hwnd, SW_HIDE);
}

void Win32WindowSystem::Unload(FormId form) {
  if (HWND hwnd = Window(form)) DestroyWindow(hwnd);  // WM_NCDESTROY forgets the rest
}

void Win32WindowSystem::SetState(FormId form, WindowState state) {
  HWND hwnd = Window(form);
  if (!hwnd) return;
  switch (state) {
    case WindowState::Minimized:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case WindowState::Maximized:
      ShowWindow(hwnd, SW_MAXIMIZE);
      break;
    case WindowState::Normal:
      if (IsIconic(hwnd) || IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      break;
  }
}

WindowState Win32WindowSystem::State(FormId form) {
  HWND hwnd = Window(form);
  if (hwnd && IsIconic(hwnd)) return WindowState::Minimized;
  // A form its table shows over the whole screen is maximised, though placed by hand.
  const bool overScreen = hwnd && (FormTable(form).Flags & kMaximisedWhenShown) && IsWindowVisible(hwnd);
  if ((hwnd && IsZoomed(hwnd)) || overScreen) return WindowState::Maximized;
  return WindowState::Normal;
}

void Win32WindowSystem::Repaint(FormId form) {
  if (HWND hwnd = Window(form))
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32WindowSystem::SetText(FormId form, const std::string& control, const std::string& text) {
  if (HWND hwnd = Control(form, control)) SetWindowTextA(hwnd, text.c_str());
}

std::string Win32WindowSystem::Text(FormId form, const std::string& control) {
  HWND hwnd = Control(form, control);
  if (!hwnd) return {};
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

bool Win32WindowSystem::IsSelected(FormId form, const std::string& control) {
  HWND hwnd = Control(form, control);
  return hwnd && SendMessageA(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

Status Win32WindowSystem::SetPicture(FormId form, const std::string& control, const Dib& picture) {
  // A picture goes to a picture box of the tables, or (no name) behind the form's controls.
  const ControlDef* box = control.empty() ? nullptr : FindControl(FormTable(form), control);
  if (!control.empty() && (!box || box->Kind != ControlKind::PictureBox))
    return Status::Failure(481, "Invalid picture");
  Load(form);
  HWND hwnd = Window(form);
  if (!hwnd) return Status::Failure(1400, "The window does not exist.");
  // Drawn unscaled from the top left of the form or the box: only what the form can show
  // of it (the whole screen, for a form shown over it) is converted and kept, not a
  // second screenshot at full size.
  const FormDef& table = FormTable(form);
  SIZE room = ClientSize(form);
  if (table.Flags & kMaximisedWhenShown)
    room = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (const ControlDef* box = control.empty() ? nullptr : FindControl(table, control)) {
    room.cx -= PixelsX(box->Left);
    room.cy -= PixelsY(box->Top);
  }
  ScreenPicture converted;
  if (Status s = MakeScreenPicture(DibCorner(picture, std::max<LONG>(1, room.cx), std::max<LONG>(1, room.cy)),
                                   converted);
      !s.Ok())
    return s;
  Form(form).Pictures[control] = std::move(converted);
  InvalidateRect(hwnd, nullptr, FALSE);
  return Status::Success();
}

void Win32WindowSystem::ClearPicture(FormId form, const std::string& control) {
  const auto found = Forms_.find(static_cast<int>(form));
  if (found == Forms_.end() || !found->second.Pictures.erase(control)) return;
  if (found->second.Hwnd) InvalidateRect(found->second.Hwnd, nullptr, FALSE);
}

void Win32WindowSystem::Quit() {
  if (BeforeQuit_) BeforeQuit_();
  ExitProcess(0);
}

Win32Timers::Win32Timers(Win32WindowSystem& windows) : Windows_(windows) {
  Windows_.AttachTimers(this);
  for (TimerId timer : kAllTimers)
    if (TimerControl(timer).Flags & kEnabledAtStart) SwitchOn(timer);
}

Win32Timers::~Win32Timers() { Windows_.AttachTimers(nullptr); }

void Win32Timers::Arm(TimerId timer, UINT ms) {
  const FormId form = TimerForm(timer);
  if (HWND hwnd = Windows_.Window(form))
    SetTimer(hwnd, static_cast<UINT_PTR>(ControlId(form, TimerControl(timer).Name)), ms, nullptr);
}

void Win32Timers::SetEnabled(TimerId timer, bool enabled) {
  Slot& slot = Slots_[static_cast<int>(timer)];
  const FormId form = TimerForm(timer);
  if (enabled) {
    if (slot.On) {  // a running timer keeps its interval going
      SetAsleep(timer, false);
      return;
    }
    slot = Slot{true, false, false, GetTickCount()};
    Arm(timer, static_cast<UINT>(TimerControl(timer).Interval));
  } else {
    HWND hwnd = Windows_.Window(form);
    if (slot.On && hwnd) KillTimer(hwnd, static_cast<UINT_PTR>(ControlId(form, TimerControl(timer).Name)));
    slot = Slot{};
  }
}

void Win32Timers::SetAsleep(TimerId timer, bool asleep) {
  Slot& slot = Slots_[static_cast<int>(timer)];
  if (!slot.On || slot.Asleep == asleep) return;
  slot.Asleep = asleep;
  const FormId form = TimerForm(timer);
  HWND hwnd = Windows_.Window(form);
  if (asleep) {
    if (hwnd) KillTimer(hwnd, static_cast<UINT_PTR>(ControlId(form, TimerControl(timer).Name)));
    return;
  }
  // The next point of the grid it ran on before it slept (tick counts wrap: differences).
  const DWORD interval = static_cast<DWORD>(TimerControl(timer).Interval);
  const DWORD elapsed = GetTickCount() - slot.Origin;
  const DWORD ahead = static_cast<DWORD>(NextGridPoint(0, interval, elapsed));
  slot.Origin += ahead;
  slot.WakeShot = true;
  Arm(timer, std::max<UINT>(ahead - elapsed, USER_TIMER_MINIMUM));
}

void Win32Timers::Delivered(TimerId timer) {
  Slot& slot = Slots_[static_cast<int>(timer)];
  if (!slot.WakeShot) return;
  slot.WakeShot = false;
  Arm(timer, static_cast<UINT>(TimerControl(timer).Interval));
}

}  // namespace capsmith::win32

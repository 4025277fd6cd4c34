// The forms' keyboard, as in a dialog: Tab and Shift+Tab through the controls in the
// table's order, the arrow keys within a frame's options, Enter for the default button
// (or the focused one), Esc for the cancel button, and the focus kept while the form is
// left for another window.
#include "platform/win32/win32_ids.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {
namespace {

bool TakesKeys(ControlKind kind) {
  return kind == ControlKind::OptionButton || kind == ControlKind::TextBox ||
         kind == ControlKind::CommandButton;
}

// Forms without a control to type into or press (the print surface) keep their keys.
bool HasKeyboard(const FormDef& table) {
  for (const ControlDef& c : table.Controls)
    if (TakesKeys(c.Kind) && !(c.Flags & kHidden)) return true;
  return false;
}

const ControlDef* ButtonWith(const FormDef& table, unsigned flag) {
  for (const ControlDef& c : table.Controls)
    if (c.Kind == ControlKind::CommandButton && (c.Flags & flag)) return &c;
  return nullptr;
}

const ControlDef* ControlOf(const FormDef& table, HWND form, HWND control) {
  if (!control || !IsChild(form, control)) return nullptr;
  return ControlById(table, GetDlgCtrlID(control));
}

bool CanTakeFocus(HWND form, HWND control) {
  return control && IsWindow(control) && IsChild(form, control) && IsWindowVisible(control) &&
         IsWindowEnabled(control);
}

}  // namespace

bool Win32WindowSystem::DialogKey(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  for (auto& [id, form] : Forms_) {
    if (!form.Hwnd || (msg.hwnd != form.Hwnd && !IsChild(form.Hwnd, msg.hwnd))) continue;
    if (!HasKeyboard(FormTable(form.Id))) return false;
    return IsDialogMessageA(form.Hwnd, &msg) != FALSE;
  }
  return false;
}

void Win32WindowSystem::MoveFocus(FormWindow& form, HWND to) {
  if (!CanTakeFocus(form.Hwnd, to)) return;
  SetFocus(to);
  // An edit box reached from the keyboard has its text selected, as in a dialog.
  if (SendMessageA(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(to, EM_SETSEL, 0, -1);
}

bool Win32WindowSystem::DialogMessage(FormWindow& form, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
  const FormDef& table = FormTable(form.Id);
  if (!HasKeyboard(table)) return false;
  // Where the focus goes when the form gets it back: the control that had it, else
  // the first in the tab order.
  auto regain = [&] {
    HWND to = form.Focus;
    if (!CanTakeFocus(form.Hwnd, to)) to = GetNextDlgTabItem(form.Hwnd, nullptr, FALSE);
    MoveFocus(form, to);
  };
  switch (message) {
    case WM_NEXTDLGCTL: {
      // Sent by the dialog keyboard (Tab, Shift+Tab) and by a multi-line box for Tab.
      HWND to = reinterpret_cast<HWND>(wParam);
      if (!LOWORD(lParam)) {
        HWND from = GetFocus();
        if (!IsChild(form.Hwnd, from)) from = nullptr;
        to = GetNextDlgTabItem(form.Hwnd, from, wParam != 0);
      }
      MoveFocus(form, to);
      result = 0;
      return true;
    }
    case DM_GETDEFID: {
      // Enter presses the focused button, else the form's default one.
      const ControlDef* c = ControlOf(table, form.Hwnd, GetFocus());
      if (!c || c->Kind != ControlKind::CommandButton) c = ButtonWith(table, kDefaultButton);
      result = c ? MAKELRESULT(ControlId(form.Id, c->Name), DC_HASDEFID) : 0;
      return true;
    }
    case WM_COMMAND:
      // Esc: the cancel button, if the form has one; the dialog keyboard's Enter with no
      // default button (IDOK) does nothing.
      if (lParam != 0 || (LOWORD(wParam) != IDCANCEL && LOWORD(wParam) != IDOK)) return false;
      if (LOWORD(wParam) == IDCANCEL)
        if (const ControlDef* c = ButtonWith(table, kCancelButton)) Target_.ControlClick(form.Id, c->Name);
      result = 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (IsChild(form.Hwnd, focus)) form.Focus = focus;
        return false;
      }
      if (HIWORD(wParam)) return false;  // minimised: no focus to give
      regain();
      result = 0;
      return true;
    case WM_SETFOCUS:
      regain();
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace capsmith::win32

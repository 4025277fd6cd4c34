// The forms' window procedure: commands and timers go to the core, colours and the
// owner-drawn button come from the tables, and the form's own drawing (Render).
#include <cmath>

#include "capture/dib.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_ids.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {
namespace {

COLORREF FormColour(const FormDef& table) {
  if (table.BackColour == kDefaultColour) return GetSysColor(COLOR_WINDOW);
  return TableColour(table.BackColour);
}

const MenuDef* MenuById(const FormDef& table, int id) {
  const int index = id - kFirstMenuId;
  if (index < 0 || index >= static_cast<int>(table.Menus.size())) return nullptr;
  return &table.Menus[static_cast<std::size_t>(index)];
}

// A memory DC with one bitmap selected, put back on every path.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : Dc_(CreateCompatibleDC(like)) {}
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  ~MemoryDc() {
    if (Old_) SelectObject(Dc_, Old_);
    if (Dc_) DeleteDC(Dc_);
  }
  HDC Get() const { return Dc_; }
  void Select(HGDIOBJ object) {
    HGDIOBJ old = SelectObject(Dc_, object);
    if (!Old_) Old_ = old;
  }

 private:
  HDC Dc_;
  HGDIOBJ Old_ = nullptr;
};

}  // namespace

Status MakeScreenPicture(const Dib& picture, ScreenPicture& out) {
  const std::string& packed = picture.Packed();
  const int width = picture.Width();
  const int height = picture.Height();
  BITMAPINFOHEADER target{};
  target.biSize = sizeof target;
  target.biWidth = width;
  target.biHeight = height;  // bottom-up
  target.biPlanes = 1;
  target.biBitCount = 24;
  target.biCompression = BI_RGB;

  HDC screen = GetDC(nullptr);
  if (!screen) return LastErrorStatus();
  void* bits = nullptr;
  HBITMAP section =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&target), DIB_RGB_COLORS, &bits, nullptr, 0);
  Status status = Status::Success();
  if (!section || !bits) {
    status = LastErrorStatus();
  } else {
    MemoryDc memory(screen);
    memory.Select(section);
    // GDI reads every header, depth and mask layout the core accepted and writes plain
    // 24-bit rows; a top-down source has a negative height in its own header.
    const auto* source = reinterpret_cast<const BITMAPINFO*>(packed.data());
    const int copied = SetDIBitsToDevice(memory.Get(), 0, 0, static_cast<DWORD>(width),
                                         static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                                         packed.data() + picture.PixelOffset(), source, DIB_RGB_COLORS);
    GdiFlush();
    if (copied == 0) {
      status = LastErrorStatus();
    } else {
      const std::size_t stride = ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4;
      out.Header = target;
      out.Header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(height));
      const auto* rows = static_cast<const unsigned char*>(bits);
      out.Rows.assign(rows, rows + out.Header.biSizeImage);
    }
  }
  if (section) DeleteObject(section);
  ReleaseDC(nullptr, screen);
  return status;
}

void Win32WindowSystem::Render(FormId id, HDC dc, double scaleX, double scaleY) {
  FormWindow& form = Form(id);
  const FormDef& table = FormTable(id);
  auto x = [&](double twips) { return static_cast<int>(std::lround(PixelsX(twips) * scaleX)); };
  auto y = [&](double twips) { return static_cast<int>(std::lround(PixelsY(twips) * scaleY)); };
  const SIZE client = ClientSize(id);
  RECT all{0, 0, static_cast<int>(std::lround(client.cx * scaleX)),
           static_cast<int>(std::lround(client.cy * scaleY))};
  FillRect(dc, &all, Brush(FormColour(table)));

  auto draw = [&](const ScreenPicture& picture, int left, int top) {
    StretchDIBits(dc, left, top, static_cast<int>(std::lround(picture.Width() * scaleX)),
                  static_cast<int>(std::lround(picture.Height() * scaleY)), 0, 0, picture.Width(),
                  picture.Height(), picture.Rows.data(), reinterpret_cast<const BITMAPINFO*>(&picture.Header),
                  DIB_RGB_COLORS, SRCCOPY);
  };
  // The form's own picture sits at its top left corner, under the controls.
  if (auto it = form.Pictures.find(""); it != form.Pictures.end()) draw(it->second, 0, 0);

  for (const ControlDef& c : table.Controls) {
    if (c.Kind == ControlKind::PictureBox) {
      if (c.Flags & kShowsAppIcon) {
        const int size = static_cast<int>(std::lround(GetSystemMetrics(SM_CXICON) * scaleX));
        DrawIconEx(dc, x(c.Left), y(c.Top), Icon_, size, size, 0, nullptr, DI_NORMAL);
      } else if (auto it = form.Pictures.find(c.Name); it != form.Pictures.end()) {
        draw(it->second, x(c.Left), y(c.Top));
      }
    } else if (c.Kind == ControlKind::Line) {
      const int width = static_cast<int>(std::lround((c.LineWidth > 0 ? c.LineWidth : 1) * scaleY));
      HPEN pen = CreatePen(PS_SOLID, width, GetSysColor(COLOR_WINDOWTEXT));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, x(c.Left), y(c.Top), nullptr);  // a line's X1, Y1, X2, Y2
      LineTo(dc, x(c.Width), y(c.Height));
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
}

LRESULT Win32WindowSystem::ControlColour(FormWindow& form, HDC dc, HWND control, UINT message) {
  auto it = form.Looks.find(control);
  if (it == form.Looks.end() || (!it->second.HasBack && !it->second.HasFore))
    return DefWindowProcA(form.Hwnd, message, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
  const Look& look = it->second;
  if (look.HasFore) SetTextColor(dc, look.Fore);
  const COLORREF back =
      look.HasBack ? look.Back : GetSysColor(message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE);
  SetBkColor(dc, back);
  return reinterpret_cast<LRESULT>(Brush(back));
}

bool Win32WindowSystem::DrawOwnerButton(FormWindow& form, const DRAWITEMSTRUCT& item) {
  auto it = form.Looks.find(item.hwndItem);
  if (it == form.Looks.end()) return false;
  const Look& look = it->second;
  RECT rect = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  FillRect(item.hDC, &rect, Brush(look.HasBack ? look.Back : GetSysColor(COLOR_BTNFACE)));
  // The button Enter presses has the dark outline of a default button.
  const ControlDef* def = ControlById(FormTable(form.Id), static_cast<int>(item.CtlID));
  if (def && (def->Flags & kDefaultButton)) {
    FrameRect(item.hDC, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&rect, -1, -1);
  }
  DrawEdge(item.hDC, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  char caption[256] = {};
  GetWindowTextA(item.hwndItem, caption, sizeof caption);
  HGDIOBJ oldFont = look.Font ? SelectObject(item.hDC, look.Font) : nullptr;
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, look.HasFore ? look.Fore : GetSysColor(COLOR_BTNTEXT));
  RECT text = rect;
  if (pressed) OffsetRect(&text, 1, 1);
  DrawTextA(item.hDC, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = rect;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(item.hDC, &focus);
  }
  if (oldFont) SelectObject(item.hDC, oldFont);
  return true;
}

LRESULT CALLBACK Win32WindowSystem::FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    form->Hwnd = hwnd;
    SetWindowLongA(hwnd, GWL_USERDATA, reinterpret_cast<LONG>(form));
  }
  auto* form = reinterpret_cast<FormWindow*>(GetWindowLongA(hwnd, GWL_USERDATA));
  if (!form || form->Hwnd != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
  return form->Owner->HandleMessage(*form, message, wParam, lParam);
}

LRESULT Win32WindowSystem::HandleMessage(FormWindow& form, UINT message, WPARAM wParam, LPARAM lParam) {
  const FormDef& table = FormTable(form.Id);
  if (const auto hook = Hooks_.find(static_cast<int>(form.Id)); hook != Hooks_.end() && hook->second) {
    LRESULT result = 0;
    if (hook->second(message, wParam, lParam, result)) return result;
  }
  if (LRESULT result = 0; DialogMessage(form, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (lParam == 0) {
        if (const MenuDef* item = MenuById(table, id)) Target_.MenuClick(item->Name);
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED) {
        const ControlDef* c = ControlById(table, id);
        if (c && c->Kind == ControlKind::CommandButton) Target_.ControlClick(form.Id, c->Name);
      }
      return 0;
    }
    case WM_TIMER:
      for (TimerId timer : kAllTimers) {
        if (TimerForm(timer) == form.Id &&
            static_cast<int>(wParam) == ControlId(form.Id, TimerControl(timer).Name)) {
          if (Timers_) Timers_->Delivered(timer);
          Target_.TimerEvent(timer);
          return 0;
        }
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ControlColour(form, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message);
    case WM_DRAWITEM:
      if (DrawOwnerButton(form, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT draws everything
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(form.Hwnd, &paint);
      Render(form.Id, dc, 1.0, 1.0);
      EndPaint(form.Hwnd, &paint);
      return 0;
    }
    case WM_CLOSE:
      return 0;  // no control menu: the windows are left only through their commands
    case WM_NCDESTROY: {
      const LRESULT result = DefWindowProcA(form.Hwnd, message, wParam, lParam);
      SetWindowLongA(form.Hwnd, GWL_USERDATA, 0);
      form.Hwnd = nullptr;
      form.Controls.clear();
      form.Looks.clear();
      form.Pictures.clear();
      form.Menu = nullptr;  // destroyed with its window
      return result;
    }
    default:
      break;
  }
  return DefWindowProcA(form.Hwnd, message, wParam, lParam);
}

}  // namespace capsmith::win32

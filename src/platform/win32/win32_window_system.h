#pragma once
// The windows of the form tables as native Win32 windows, and their two timers.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/timers.h"
#include "platform/window_system.h"

namespace capsmith::win32 {

class Win32Timers;

// A picture as the windows draw it: a 24-bit bottom-up DIB made by GDI from whatever
// depth and header the clipboard gave, so the screen and a printer get the same rows.
struct ScreenPicture {
  BITMAPINFOHEADER Header{};
  std::vector<unsigned char> Rows;
  int Width() const { return Header.biWidth; }
  int Height() const { return Header.biHeight; }
};

class Win32WindowSystem : public WindowSystem {
 public:
  // The windows' menus, buttons and timers deliver their events to target.
  Win32WindowSystem(HINSTANCE instance, Events& target);
  ~Win32WindowSystem() override;

  // The timers living on these windows (Win32Timers does this itself), told of each
  // WM_TIMER before its event goes out.
  void AttachTimers(Win32Timers* timers) { Timers_ = timers; }
  // Sees a form's messages first (the clipboard's notifications to the main window);
  // true: handled.
  using MessageHook = std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)>;
  void SetWindowHook(FormId form, MessageHook hook) { Hooks_[static_cast<int>(form)] = std::move(hook); }
  // Runs just before Quit ends the process.
  void SetBeforeQuit(std::function<void()> beforeQuit) { BeforeQuit_ = std::move(beforeQuit); }

  // The keyboard of a dialog on the forms that have controls to type into or press:
  // Tab, Shift+Tab, the arrow keys in a group of options, Enter and Esc. True: the
  // message was handled (and dispatched); the print surface takes none.
  bool DialogKey(MSG& msg);

  HWND Window(FormId form) const;  // nullptr while not loaded
  HWND Control(FormId form, const std::string& control) const;
  int DpiX() const { return DpiX_; }
  int DpiY() const { return DpiY_; }
  // Draws what the form itself shows (background, pictures, lines, the icon), not its
  // child controls, with pixel sizes multiplied by scaleX/scaleY (1 on the screen).
  void Render(FormId form, HDC dc, double scaleX, double scaleY);
  // The form's client size in screen pixels.
  SIZE ClientSize(FormId form);

  Twips ScreenSize() override;
  Twips FormSize(FormId form) override;
  void Move(FormId form, double left, double top) override;
  void SetCaption(FormId form, const std::string& caption) override;
  void Load(FormId form) override;
  void Show(FormId form) override;
  void Hide(FormId form) override;
  void Unload(FormId form) override;
  bool IsLoaded(FormId form) override { return Window(form) != nullptr; }
  void SetState(FormId form, WindowState state) override;
  WindowState State(FormId form) override;
  void Repaint(FormId form) override;
  void SetText(FormId form, const std::string& control, const std::string& text) override;
  std::string Text(FormId form, const std::string& control) override;
  bool IsSelected(FormId form, const std::string& control) override;
  Status SetPicture(FormId form, const std::string& control, const Dib& picture) override;
  void ClearPicture(FormId form, const std::string& control) override;
  void Quit() override;

 private:
  struct Look {
    COLORREF Back = 0;
    COLORREF Fore = 0;
    bool HasBack = false;
    bool HasFore = false;
    HFONT Font = nullptr;
  };
  struct FormWindow {
    Win32WindowSystem* Owner = nullptr;  // not owned
    FormId Id = FormId::startfrm;
    HWND Hwnd = nullptr;
    HMENU Menu = nullptr;
    std::map<std::string, HWND> Controls;
    std::map<HWND, Look> Looks;
    std::map<std::string, ScreenPicture> Pictures;  // control name, "" the background
    HWND Focus = nullptr;                           // the control that had the focus when the form was left
  };
  static constexpr const char* kHiddenOwnerClass = "Capsmith_Owner";

  static LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(FormWindow& form, UINT message, WPARAM wParam, LPARAM lParam);
  void RegisterClasses();
  void Build(FormId form);
  HWND BuildControl(FormWindow& form, const ControlDef& control, int id);
  HMENU BuildMenu(const FormDef& table);
  void FitClientArea(FormWindow& form, const FormDef& table);
  void SetZOrder(FormWindow& form, const FormDef& table);
  HWND HiddenOwner();
  bool DrawOwnerButton(FormWindow& form, const DRAWITEMSTRUCT& item);
  // The dialog keyboard's messages to the form; true when handled, with its result.
  bool DialogMessage(FormWindow& form, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void MoveFocus(FormWindow& form, HWND to);
  LRESULT ControlColour(FormWindow& form, HDC dc, HWND control, UINT message);
  HFONT Font(const FontDef& font, const FontDef& formFont);
  HBRUSH Brush(COLORREF colour);
  FormWindow& Form(FormId form) { return Forms_[static_cast<int>(form)]; }
  int PixelsX(double twips) const;
  int PixelsY(double twips) const;

  HINSTANCE Instance_;
  HICON Icon_ = nullptr;
  HWND Hidden_ = nullptr;
  int DpiX_ = 96;
  int DpiY_ = 96;
  Events& Target_;                 // not owned
  Win32Timers* Timers_ = nullptr;  // not owned
  std::map<int, MessageHook> Hooks_;
  std::function<void()> BeforeQuit_;
  std::map<int, FormWindow> Forms_;
  std::map<std::string, HFONT> Fonts_;
  std::map<COLORREF, HBRUSH> Brushes_;
};

// Timer1 on the main window and tim on the print surface, through SetTimer.
class Win32Timers : public Timers {
 public:
  // The timers the tables mark enabled at start run from here on: the windows they live
  // on must be loaded first.
  explicit Win32Timers(Win32WindowSystem& windows);
  ~Win32Timers() override;
  Win32Timers(const Win32Timers&) = delete;
  Win32Timers& operator=(const Win32Timers&) = delete;
  void SetEnabled(TimerId timer, bool enabled) override;
  bool IsEnabled(TimerId timer) override { return Slots_[static_cast<int>(timer)].On; }
  void SetAsleep(TimerId timer, bool asleep) override;
  // Told of each WM_TIMER before its event is delivered: the first one after a wake-up
  // puts the timer back on its own interval.
  void Delivered(TimerId timer);

 private:
  struct Slot {
    bool On = false;
    bool Asleep = false;
    bool WakeShot = false;  // armed for the grid point it was woken for
    DWORD Origin = 0;       // GetTickCount() where its grid began
  };
  void Arm(TimerId timer, UINT ms);

  Win32WindowSystem& Windows_;  // not owned
  std::map<int, Slot> Slots_;
};

// A colour of the tables (0xRRGGBB, or kSystemWindow) as GDI wants it.
COLORREF TableColour(std::uint32_t rgb);

// Converts any packed DIB the core accepted into the 24-bit picture the windows draw.
Status MakeScreenPicture(const Dib& picture, ScreenPicture& out);

}  // namespace capsmith::win32

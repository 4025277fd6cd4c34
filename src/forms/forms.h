#pragma once
// The windows of the program as data: every backend builds its native windows from
// these tables, so captions, positions and fonts are written down once. This layer
// stands below everything else (the interfaces of platform/ include it) and includes
// nothing of the program's own.
#include <cstdint>
#include <string>
#include <vector>

namespace capsmith {

enum class FormId { startfrm, Form2, AboutBox };
enum class TimerId { Timer1, tim };

// Every form, in the order the program builds them, and every timer.
inline constexpr FormId kAllForms[] = {FormId::startfrm, FormId::Form2, FormId::AboutBox};
inline constexpr TimerId kAllTimers[] = {TimerId::Timer1, TimerId::tim};

// The key code of F1 (the system's own, VK_F1), the one key the main window handles.
inline constexpr int kKeyF1 = 112;

enum class ControlKind {
  Frame,
  OptionButton,
  TextBox,
  CommandButton,
  Timer,
  PictureBox,
  Label,
  Line,
  CommonDialog
};

// The controls every window system makes a window of its own, with a text the user reads
// or clicks; the others (timers, the dialog component, lines, picture boxes) some systems
// draw on the form or make no window for.
constexpr bool IsOwnWindow(ControlKind kind) {
  switch (kind) {
    case ControlKind::Frame:
    case ControlKind::OptionButton:
    case ControlKind::TextBox:
    case ControlKind::CommandButton:
    case ControlKind::Label:
      return true;
    default:
      return false;
  }
}

// Colours as 0xRRGGBB; kSystemWindow stands for the system's window-background colour.
inline constexpr std::uint32_t kSystemWindow = 0xFF000000u;
inline constexpr std::uint32_t kDefaultColour = 0xFE000000u;  // the control's usual colour

struct Rgb {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
};
// The red, green and blue of a 0xRRGGBB colour (not of kSystemWindow or kDefaultColour).
inline Rgb UnpackColour(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>((rgb >> 16) & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
          static_cast<std::uint8_t>(rgb & 0xFF)};
}

// Twips are 1440 to the inch; pixels at a display's dots per inch, rounded to the nearest.
int TwipsToPixels(double twips, double dpi);
inline double PixelsToTwips(double pixels, double dpi) { return pixels * 1440.0 / dpi; }

struct FontDef {
  std::string Name;  // empty: the form's font
  double Points = 0;
  bool Bold = false;
};

enum ControlFlags : unsigned {
  kNone = 0,
  kHidden = 1u << 0,
  kMultiLine = 1u << 1,
  kHScroll = 1u << 2,
  kSelected = 1u << 3,  // option button chosen at start
  kAlignCentre = 1u << 4,
  kAutoSize = 1u << 5,  // sizes itself to its picture
  kNoBorder = 1u << 6,
  kShowsAppIcon = 1u << 7,    // picture box holding the program's icon
  kEnabledAtStart = 1u << 8,  // a timer that runs from the moment its form exists
  kDefaultButton = 1u << 9,   // the button Enter presses wherever the focus is on its form
  kCancelButton = 1u << 10,   // the button Esc presses
};

struct ControlDef {
  std::string Name;
  ControlKind Kind;
  std::string Caption;                              // text, caption, or for a timer nothing
  double Left = 0, Top = 0, Width = 0, Height = 0;  // twips; a line: X1, Y1, X2, Y2
  std::uint32_t BackColour = kDefaultColour;
  std::uint32_t ForeColour = kDefaultColour;
  FontDef Font;
  unsigned Flags = kNone;
  std::string Parent;  // the frame holding it, if any
  int Interval = 0;    // timers, in ms
  int LineWidth = 0;   // lines, in pixels
};

struct MenuDef {
  std::string Name;
  std::string Caption;  // "-" is a separator
  std::string Parent;   // empty: a top-level item of the menu bar
};

enum FormFlags : unsigned {
  kFixedSingle = 1u << 0,  // fixed single border
  kFixedDialog = 1u << 1,  // fixed dialog border
  kBorderless = 1u << 2,
  kNoControlBox = 1u << 3,  // no control menu, so no close button; no min or max box
  kKeyPreview = 1u << 4,
  kShowInTaskbar = 1u << 5,
  kMaximisedWhenShown = 1u << 6,  // shown over the whole screen, panels included
  kAppIcon = 1u << 7,
};

struct FormDef {
  FormId Id;
  std::string Name;
  std::string Caption;           // design caption
  double Width = 0, Height = 0;  // twips
  std::uint32_t BackColour = kDefaultColour;
  FontDef Font;
  unsigned Flags = 0;
  std::vector<ControlDef> Controls;
  std::vector<MenuDef> Menus;
  // With kKeyPreview: the key codes its KeyDown handler acts on, seen before the
  // focused control (which still gets them). A backend passes on these and no others.
  std::vector<int> KeyDownKeys;
};

const FormDef& FormTable(FormId form);
const ControlDef* FindControl(const FormDef& form, const std::string& name);
const char* FormName(FormId form);

// The timer control behind each timer: its form, and in the table its interval and
// whether it runs from the start.
FormId TimerForm(TimerId timer);
const ControlDef& TimerControl(TimerId timer);

}  // namespace capsmith

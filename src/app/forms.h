#pragma once
// The windows of the program as data: every backend builds its native windows from
// these tables, so captions, positions and fonts are written down once.
#include <cstdint>
#include <string>
#include <vector>

namespace capsmith {

enum class FormId { startfrm, Form2, AboutBox };
enum class TimerId { Timer1, tim };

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

// Colours as 0xRRGGBB; kSystemWindow stands for the system's window-background colour.
inline constexpr std::uint32_t kSystemWindow = 0xFF000000u;
inline constexpr std::uint32_t kDefaultColour = 0xFE000000u;  // the control's usual colour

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
  kShowsAppIcon = 1u << 7,  // picture box holding the program's icon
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
  kMaximisedWhenShown = 1u << 6,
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
};

const FormDef& FormTable(FormId form);
const ControlDef* FindControl(const FormDef& form, const std::string& name);
const char* FormName(FormId form);

}  // namespace capsmith

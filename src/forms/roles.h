#pragma once
// The controls the program's logic reads or writes, named by what they are for; the
// control names themselves belong to the tables.
#include "forms/forms.h"

namespace capsmith {

struct ControlRef {
  FormId Form;
  const char* Name;
};
namespace role {
// "Bitmap Options": exactly one of the three is chosen.
inline constexpr ControlRef kPrintOption{FormId::startfrm, "Option1"};
inline constexpr ControlRef kSaveOption{FormId::startfrm, "Option2"};
inline constexpr ControlRef kBothOption{FormId::startfrm, "Option3"};
// The status boxes: the last text file appended to, the last bitmap file saved.
inline constexpr ControlRef kTextStatus{FormId::startfrm, "Text3"};
inline constexpr ControlRef kBitmapStatus{FormId::startfrm, "Text5"};
// The hidden box that holds the text taken last; its table caption is its content at start.
inline constexpr ControlRef kLastCapturedText{FormId::startfrm, "Text1"};
// The print surface's picture box, which is printed with the surface.
inline constexpr ControlRef kPrintPicture{FormId::Form2, "Picture1"};
// The About box's labels filled in when it loads.
inline constexpr ControlRef kAboutTitle{FormId::AboutBox, "Lbl_RevoVevad"};
inline constexpr ControlRef kAboutVersion{FormId::AboutBox, "Lbl_Version"};
inline constexpr ControlRef kAboutAddress{FormId::AboutBox, "Lbl_Info"};
inline constexpr ControlRef kAboutSupport{FormId::AboutBox, "Lbl_InfoValues"};
}  // namespace role

// The table's entry of a control named by its role.
const ControlDef& Control(const ControlRef& control);

}  // namespace capsmith

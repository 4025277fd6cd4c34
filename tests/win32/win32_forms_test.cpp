// The forms as the Win32 backend builds them, in this process: each control is drawn in
// a font of its face's kind and weight, also where the system lacks the face (Wine has
// no Times New Roman, and must substitute a serif for it).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "forms/forms.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {
namespace {

int FamilyOfFace(const std::string& face) {
  if (face == "Times New Roman") return FF_ROMAN;
  return FF_SWISS;  // MS Sans Serif, System
}

TEST(Win32Forms, EveryControlIsDrawnInAFontOfItsFacesKindAndWeight) {
  EventTarget events;  // connected to nothing
  Win32WindowSystem windows(GetModuleHandleA(nullptr), events);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ original = GetCurrentObject(dc, OBJ_FONT);
  int seen = 0;
  for (FormId id : {FormId::startfrm, FormId::AboutBox}) {
    windows.Load(id);
    const FormDef& table = FormTable(id);
    for (const ControlDef& c : table.Controls) {
      HWND hwnd = windows.Control(id, c.Name);
      if (!hwnd) continue;  // drawn by the form, or no window at all
      const FontDef& font = c.Font.Name.empty() ? table.Font : c.Font;
      auto handle = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
      ASSERT_NE(handle, nullptr) << c.Name;
      SelectObject(dc, handle);
      TEXTMETRICA metrics{};
      char face[LF_FACESIZE] = {};
      ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
      GetTextFaceA(dc, sizeof face, face);
      EXPECT_EQ(metrics.tmPitchAndFamily & 0xF0, FamilyOfFace(font.Name))
          << FormName(id) << "." << c.Name << " asks for " << font.Name << " and gets " << face;
      EXPECT_EQ(metrics.tmWeight >= FW_SEMIBOLD, font.Bold)
          << FormName(id) << "." << c.Name << " in " << face << " weighs " << metrics.tmWeight;
      ++seen;
    }
  }
  SelectObject(dc, original);
  DeleteDC(dc);
  EXPECT_GE(seen, 10);  // the main window's and the About box's controls were all there
}

}  // namespace
}  // namespace capsmith::win32

#pragma once
// Window classes and command ids of xcapt32.exe's windows, derived from the form tables
// so that the program and its test driver agree without a list kept in two places.
#include <string>

#include "forms/forms.h"

namespace capsmith::win32 {

// Window class of a form: "Capsmith_" + its table name.
inline std::string FormClassName(FormId form) { return std::string("Capsmith_") + FormName(form); }

inline constexpr int kFirstMenuId = 1000;
inline constexpr int kFirstControlId = 2000;

// WM_COMMAND id of a menu item of a form's menu table, or 0 if there is none.
inline int MenuCommandId(FormId form, const std::string& item) {
  const auto& menus = FormTable(form).Menus;
  for (std::size_t i = 0; i < menus.size(); ++i)
    if (menus[i].Name == item) return kFirstMenuId + static_cast<int>(i);
  return 0;
}

// Control id (GetDlgCtrlID) of a control of a form's table, or 0 if there is none.
inline int ControlId(FormId form, const std::string& control) {
  const auto& controls = FormTable(form).Controls;
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].Name == control) return kFirstControlId + static_cast<int>(i);
  return 0;
}

// The control of a form's table with that control id, or nullptr.
inline const ControlDef* ControlById(const FormDef& table, int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(table.Controls.size())) return nullptr;
  return &table.Controls[static_cast<std::size_t>(index)];
}

}  // namespace capsmith::win32

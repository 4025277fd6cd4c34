#include "forms/roles.h"

namespace capsmith {

const ControlDef& Control(const ControlRef& control) {
  return *FindControl(FormTable(control.Form), control.Name);
}

}  // namespace capsmith

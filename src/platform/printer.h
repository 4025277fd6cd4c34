#pragma once
#include "forms/forms.h"
#include "platform/status.h"

namespace capsmith {

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  virtual ~Printer() = default;

  // Prints the image of the whole window, at the window's size, as one page of one job
  // on the default printer. Fails when there is no default printer or the job fails.
  virtual Status PrintForm(FormId form) = 0;
};

}  // namespace capsmith

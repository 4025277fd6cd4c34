#pragma once
// Prints a form's window image on the default printer, as one page of one job.
#include <string>

#include "platform/printer.h"

namespace capsmith::win32 {

class Win32WindowSystem;

struct PrinterDevice {
  std::string Name;
  std::string Driver;
  std::string Port;
};

// The default printer as the [windows] device= profile entry names it ("name,driver,
// port"), which every Windows version keeps; where it is empty, GetDefaultPrinterA
// (Windows 2000 and later, loaded at run time) gets the name. False: no printer.
bool DefaultPrinter(PrinterDevice& device);
// Splits "name,driver,port"; false when the name is empty.
bool ParseDeviceEntry(const std::string& entry, PrinterDevice& device);

class Win32Printer : public Printer {
 public:
  explicit Win32Printer(Win32WindowSystem& windows) : Windows_(windows) {}
  Status PrintForm(FormId form) override;

 private:
  Win32WindowSystem& Windows_;  // not owned
};

}  // namespace capsmith::win32

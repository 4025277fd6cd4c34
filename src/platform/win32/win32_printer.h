#pragma once
// Prints a form's window image on the default printer, as one page of one job. The
// spooler's calls are made on a worker thread, waited for with the message loop running
// and only up to a deadline, so that a print server that never answers cannot hold the
// window (under Wine every spooler call may wait on CUPS).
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

struct PrintJob;

class Win32Printer : public Printer {
 public:
  explicit Win32Printer(Win32WindowSystem& windows) : Windows_(windows) {}
  Win32Printer(const Win32Printer&) = delete;
  Win32Printer& operator=(const Win32Printer&) = delete;
  ~Win32Printer() override;

  // Fails when the job has not ended within the deadline (it is then given up, and
  // cancelled if it gets as far as the spooler), and fails at once while a job given up
  // on still waits for the spooler, so that stuck threads do not pile up.
  Status PrintForm(FormId form) override;

 private:
  Win32WindowSystem& Windows_;  // not owned
  PrintJob* Last_ = nullptr;    // shared with its worker thread
};

}  // namespace capsmith::win32

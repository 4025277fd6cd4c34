#include "platform/win32/win32_printer.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_error.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {
namespace {

std::string Trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::string DeviceEntry() {
  char buffer[1024] = {};
  GetProfileStringA("windows", "device", "", buffer, sizeof buffer);
  return buffer;
}

// A printer DC, deleted on every path.
class PrinterDc {
 public:
  explicit PrinterDc(const PrinterDevice& device)
      : Dc_(CreateDCA(device.Driver.empty() ? "WINSPOOL" : device.Driver.c_str(), device.Name.c_str(),
                      device.Port.empty() ? nullptr : device.Port.c_str(), nullptr)) {}
  PrinterDc(const PrinterDc&) = delete;
  PrinterDc& operator=(const PrinterDc&) = delete;
  ~PrinterDc() {
    if (Dc_) DeleteDC(Dc_);
  }
  HDC Get() const { return Dc_; }

 private:
  HDC Dc_;
};

}  // namespace

bool ParseDeviceEntry(const std::string& entry, PrinterDevice& device) {
  const std::size_t first = entry.find(',');
  const std::size_t second = first == std::string::npos ? std::string::npos : entry.find(',', first + 1);
  device.Name = Trim(entry.substr(0, first));
  device.Driver =
      first == std::string::npos ? std::string() : Trim(entry.substr(first + 1, second - first - 1));
  device.Port = second == std::string::npos ? std::string() : Trim(entry.substr(second + 1));
  return !device.Name.empty();
}

bool DefaultPrinter(PrinterDevice& device) {
  if (ParseDeviceEntry(DeviceEntry(), device)) return true;
  // Loading the spooler library lets it fill in the profile entry (Wine does so from
  // its CUPS printers); GetDefaultPrinterA exists from Windows 2000 on.
  HMODULE spooler = LoadLibraryA("winspool.drv");
  if (!spooler) return false;
  using GetDefaultPrinterFn = BOOL(WINAPI*)(LPSTR, LPDWORD);
  auto getDefault = reinterpret_cast<GetDefaultPrinterFn>(
      reinterpret_cast<void*>(GetProcAddress(spooler, "GetDefaultPrinterA")));
  bool found = false;
  char name[512] = {};
  DWORD size = sizeof name;
  if (getDefault && getDefault(name, &size) && name[0]) {
    if (!ParseDeviceEntry(DeviceEntry(), device)) device = PrinterDevice{name, "WINSPOOL", ""};
    found = true;
  } else {
    found = ParseDeviceEntry(DeviceEntry(), device);
  }
  FreeLibrary(spooler);
  return found;
}

Status Win32Printer::PrintForm(FormId form) {
  PrinterDevice device;
  if (!DefaultPrinter(device)) return ErrorStatus(ERROR_INVALID_PRINTER_NAME);
  PrinterDc printer(device);
  if (!printer.Get()) return LastErrorStatus();
  HDC dc = printer.Get();

  // The window at its own size (screen pixels to printer dots by the two resolutions),
  // made smaller where it would not fit the page.
  HDC screen = GetDC(nullptr);
  const int screenDpiX = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  const int screenDpiY = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  const SIZE window = Windows_.ClientSize(form);
  if (window.cx <= 0 || window.cy <= 0) return ErrorStatus(ERROR_INVALID_WINDOW_HANDLE);
  double scaleX = static_cast<double>(GetDeviceCaps(dc, LOGPIXELSX)) / screenDpiX;
  double scaleY = static_cast<double>(GetDeviceCaps(dc, LOGPIXELSY)) / screenDpiY;
  const double fit = std::min({1.0, GetDeviceCaps(dc, HORZRES) / (window.cx * scaleX),
                               GetDeviceCaps(dc, VERTRES) / (window.cy * scaleY)});
  scaleX *= fit;
  scaleY *= fit;

  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "Capsmith";
  if (StartDocA(dc, &doc) <= 0) return LastErrorStatus();
  if (StartPage(dc) <= 0) {
    const Status failure = LastErrorStatus();
    AbortDoc(dc);
    return failure;
  }
  Windows_.Render(form, dc, scaleX, scaleY);
  if (EndPage(dc) <= 0) {
    const Status failure = LastErrorStatus();
    AbortDoc(dc);
    return failure;
  }
  if (EndDoc(dc) <= 0) return LastErrorStatus();
  return Status::Success();
}

}  // namespace capsmith::win32

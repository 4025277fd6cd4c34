#include "platform/win32/win32_printer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "platform/win32/win32_error.h"
#include "platform/win32/win32_window_system.h"

namespace capsmith::win32 {

// Below the print watchdog's 10 seconds, so that a job given up on leaves the watchdog
// to restore capturing, as with no printer.
constexpr DWORD kPrintDeadlineMs = 8000;

// One print job: the window's image taken on the user-interface thread, printed by the
// worker. Owned by both until each has released it.
struct PrintJob {
  std::vector<unsigned char> Rows;  // bottom-up 24-bit rows of the window's client area
  BITMAPINFOHEADER Header{};
  int ScreenDpiX = 96;
  int ScreenDpiY = 96;

  HANDLE Finished = nullptr;  // manual-reset event, set once Result is written
  std::atomic<bool> Abandoned{false};
  std::atomic<int> References{2};
  Status Result;
};

namespace {

void Release(PrintJob* job) {
  if (!job || job->References.fetch_sub(1) != 1) return;
  if (job->Finished) CloseHandle(job->Finished);
  delete job;
}

bool Ended(PrintJob* job) { return WaitForSingleObject(job->Finished, 0) == WAIT_OBJECT_0; }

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

// The form as it is drawn on the screen, into the job's rows (on the user-interface
// thread: the drawing reads the window system's state).
Status TakeImage(Win32WindowSystem& windows, FormId form, PrintJob& job) {
  const SIZE size = windows.ClientSize(form);
  if (size.cx <= 0 || size.cy <= 0) return ErrorStatus(ERROR_INVALID_WINDOW_HANDLE);
  BITMAPINFOHEADER& h = job.Header;
  h.biSize = sizeof h;
  h.biWidth = size.cx;
  h.biHeight = size.cy;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  if (!screen) return LastErrorStatus();
  job.ScreenDpiX = GetDeviceCaps(screen, LOGPIXELSX);
  job.ScreenDpiY = GetDeviceCaps(screen, LOGPIXELSY);
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  Status status = Status::Success();
  if (!bitmap || !memory) {
    status = ErrorStatus(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    HGDIOBJ old = SelectObject(memory, bitmap);
    windows.Render(form, memory, 1.0, 1.0);
    GdiFlush();
    const std::size_t stride = (static_cast<std::size_t>(size.cx) * 3 + 3) & ~std::size_t{3};
    const auto* begin = static_cast<const unsigned char*>(bits);
    job.Rows.assign(begin, begin + stride * static_cast<std::size_t>(size.cy));
    SelectObject(memory, old);
  }
  if (memory) DeleteDC(memory);
  if (bitmap) DeleteObject(bitmap);
  return status;
}

// On the worker: the image at the size it had on the screen (screen pixels to printer
// dots by the two resolutions), made smaller where it would not fit the page.
Status PrintImage(PrintJob& job) {
  PrinterDevice device;
  if (!DefaultPrinter(device)) return ErrorStatus(ERROR_INVALID_PRINTER_NAME);
  PrinterDc printer(device);
  if (!printer.Get()) return LastErrorStatus();
  HDC dc = printer.Get();
  const int width = job.Header.biWidth;
  const int height = job.Header.biHeight;
  double scaleX = static_cast<double>(GetDeviceCaps(dc, LOGPIXELSX)) / job.ScreenDpiX;
  double scaleY = static_cast<double>(GetDeviceCaps(dc, LOGPIXELSY)) / job.ScreenDpiY;
  const double fit = std::min(
      {1.0, GetDeviceCaps(dc, HORZRES) / (width * scaleX), GetDeviceCaps(dc, VERTRES) / (height * scaleY)});
  scaleX *= fit;
  scaleY *= fit;
  // Given up on while the spooler was being asked: no job comes after the failure.
  if (job.Abandoned) return ErrorStatus(ERROR_TIMEOUT);

  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "Capsmith";
  if (StartDocA(dc, &doc) <= 0) return LastErrorStatus();
  if (StartPage(dc) <= 0) {
    const Status failure = LastErrorStatus();
    AbortDoc(dc);
    return failure;
  }
  StretchDIBits(dc, 0, 0, static_cast<int>(std::lround(width * scaleX)),
                static_cast<int>(std::lround(height * scaleY)), 0, 0, width, height, job.Rows.data(),
                reinterpret_cast<const BITMAPINFO*>(&job.Header), DIB_RGB_COLORS, SRCCOPY);
  if (EndPage(dc) <= 0) {
    const Status failure = LastErrorStatus();
    AbortDoc(dc);
    return failure;
  }
  if (job.Abandoned) {
    AbortDoc(dc);
    return ErrorStatus(ERROR_TIMEOUT);
  }
  if (EndDoc(dc) <= 0) return LastErrorStatus();
  return Status::Success();
}

DWORD WINAPI PrintThread(LPVOID parameter) {
  auto* job = static_cast<PrintJob*>(parameter);
  try {
    job->Result = PrintImage(*job);
  } catch (const std::bad_alloc&) {
    job->Result = ErrorStatus(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetEvent(job->Finished);
  Release(job);
  return 0;
}

// Runs the message loop until the event is set or the deadline passes; true when set.
bool WaitWithMessages(HANDLE event, DWORD deadlineMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= deadlineMs) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, deadlineMs - elapsed, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_TIMEOUT) continue;
    if (woke != WAIT_OBJECT_0 + 1) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {  // for the main loop, which ends on it
        PostQuitMessage(static_cast<int>(msg.wParam));
        return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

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

Win32Printer::~Win32Printer() {
  if (Last_) Last_->Abandoned = true;
  Release(Last_);
}

Status Win32Printer::PrintForm(FormId form) {
  if (Last_) {
    if (!Ended(Last_)) return ErrorStatus(ERROR_BUSY);  // a job given up on still waits
    Release(Last_);
    Last_ = nullptr;
  }
  auto* job = new (std::nothrow) PrintJob;
  if (!job) return ErrorStatus(ERROR_NOT_ENOUGH_MEMORY);
  Status taken = Status::Success();
  try {
    taken = TakeImage(Windows_, form, *job);
  } catch (const std::bad_alloc&) {
    taken = ErrorStatus(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (taken.Ok()) {
    job->Finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!job->Finished) taken = LastErrorStatus();
  }
  DWORD threadId = 0;  // Windows 95 wants somewhere to put it
  HANDLE thread = taken.Ok() ? CreateThread(nullptr, 0, PrintThread, job, 0, &threadId) : nullptr;
  if (!thread) {
    if (taken.Ok()) taken = LastErrorStatus();
    job->References = 1;
    Release(job);
    return taken;
  }
  CloseHandle(thread);
  Last_ = job;
  if (!WaitWithMessages(job->Finished, kPrintDeadlineMs)) {
    job->Abandoned = true;
    return ErrorStatus(ERROR_TIMEOUT);
  }
  return job->Result;
}

}  // namespace capsmith::win32

// Printing a window's image on the default printer, through Qt's print support (CUPS).
// Every call into CUPS is made on a worker thread (QPrinter and QPainter on a printer
// are allowed there; grabbing a window is not), waited for only up to a deadline below
// the print watchdog's 10 seconds, so that a print server that never answers leaves the
// window working and the watchdog restores capturing as it does with no printer.
#include <algorithm>
#include <chrono>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_print_worker.h"
#include "platform/qt/qt_windows.h"

namespace capsmith {
namespace {

constexpr int kPrinterErrorCode = 482;
constexpr std::chrono::milliseconds kPrintDeadline{8000};

Status Failure(const char* what) {
  return Status::Failure(kPrinterErrorCode, std::string("Printer error: ") + what);
}

// On the worker thread: the image, at the size it had on a screen of these dots to the
// inch, as one page of one job on the default printer.
Status PrintImage(const QImage& image, ScreenScale screen, const PrintWorker::Abandoned& abandoned) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return Failure("no default printer is installed");
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("Capsmith"));
  // Qt takes a queue without a driver (or one it cannot ask) for grey; the picture
  // goes in colour and a grey printer turns it grey itself.
  printer.setColorMode(QPrinter::Color);
  if (!printer.isValid()) return Failure("the default printer is not usable");
  // Given up on while the server was being asked: no job comes after the failure.
  if (abandoned.load()) return Failure("the print server did not answer in time");

  QPainter painter;
  if (!painter.begin(&printer)) return Failure("the print job could not be started");
  // Same physical size as on the screen, made smaller only where the page is smaller.
  const QRect page = painter.viewport();
  QSizeF size(image.width() * printer.resolution() / screen.DpiX,
              image.height() * printer.resolution() / screen.DpiY);
  if (size.width() > page.width() || size.height() > page.height())
    size.scale(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRectF(QPointF(0, 0), size), image, QRectF(image.rect()));
  if (!painter.end()) return Failure("the print job failed");
  return Status::Success();
}

class QtPrinter : public Printer {
 public:
  explicit QtPrinter(QtWindowSystem& windows) : Windows_(windows), Worker_(kPrintDeadline) {}

  Status PrintForm(FormId form) override {
    QWidget* window = Windows_.FormWindowOf(form);
    if (!window) return Failure("the window to print is not loaded");
    if (Worker_.Stuck()) return Failure("an earlier print job is still waiting for the print server");
    // The whole window as it is drawn, at its own size in pixels; taken here, on the
    // user-interface thread, and handed over as a plain image.
    const QImage image = window->grab().toImage();
    const ScreenScale screen = ScreenScale::Primary();
    return Worker_.Run([image, screen](const PrintWorker::Abandoned& abandoned) {
      return PrintImage(image, screen, abandoned);
    });
  }

 private:
  QtWindowSystem& Windows_;  // not owned
  PrintWorker Worker_;
};

}  // namespace

std::unique_ptr<Printer> MakeQtPrinter(QtWindowSystem& windows) {
  return std::make_unique<QtPrinter>(windows);
}

}  // namespace capsmith

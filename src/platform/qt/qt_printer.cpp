// Printing a window's image on the default printer, through Qt's print support (CUPS).
#include <algorithm>

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QWidget>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_windows.h"

namespace capsmith {
namespace {

constexpr int kPrinterErrorCode = 482;

class QtPrinter : public Printer {
 public:
  explicit QtPrinter(QtWindowSystem& windows) : Windows_(windows) {}

  Status PrintForm(FormId form) override {
    QWidget* window = Windows_.FormWindowOf(form);
    if (!window)
      return Status::Failure(kPrinterErrorCode, "Printer error: the window to print is not loaded");
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
      return Status::Failure(kPrinterErrorCode, "Printer error: no default printer is installed");

    // The whole window as it is drawn, at its own size in pixels.
    const QPixmap image = window->grab();
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Capsmith"));
    // Qt takes a queue without a driver (or one it cannot ask) for grey; the picture
    // goes in colour and a grey printer turns it grey itself.
    printer.setColorMode(QPrinter::Color);
    if (!printer.isValid())
      return Status::Failure(kPrinterErrorCode, "Printer error: the default printer is not usable");

    QPainter painter;
    if (!painter.begin(&printer))
      return Status::Failure(kPrinterErrorCode, "Printer error: the print job could not be started");
    // Same physical size as on the screen, made smaller only where the page is smaller.
    const ScreenScale screen = ScreenScale::Primary();
    const QRect page = painter.viewport();
    QSizeF size(image.width() * printer.resolution() / screen.DpiX,
                image.height() * printer.resolution() / screen.DpiY);
    if (size.width() > page.width() || size.height() > page.height())
      size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF(0, 0), size), image, QRectF(image.rect()));
    if (!painter.end()) return Status::Failure(kPrinterErrorCode, "Printer error: the print job failed");
    return Status::Success();
  }

 private:
  QtWindowSystem& Windows_;  // not owned
};

}  // namespace

std::unique_ptr<Printer> MakeQtPrinter(QtWindowSystem& windows) {
  return std::make_unique<QtPrinter>(windows);
}

}  // namespace capsmith

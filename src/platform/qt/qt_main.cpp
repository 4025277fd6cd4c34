// The Linux program: the core on Qt 6 Widgets and the X11 clipboard.
#include <memory>

#include <QApplication>
#include <QFile>
#include <QImageReader>

#include "app/application.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/x11_clipboard.h"

int main(int argc, char** argv) {
  using namespace capsmith;
  QApplication qtApp(argc, argv);
  // The window stays up until E&xit, whatever is closed.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ProgramIcon());
  // A clipboard picture is accepted up to 1 GiB of pixels: let Qt read one that large.
  QImageReader::setAllocationLimit(1100);

  QtEventTarget target;
  auto platform = std::make_unique<Platform>();
  auto windows = std::make_unique<QtWindowSystem>(target);
  platform->Print = MakeQtPrinter(*windows);
  platform->Windows = std::move(windows);
  platform->Clip = MakeX11Clipboard();
  platform->Files = MakeQtFileSystem();
  platform->Dialogs = MakeQtFileDialog();
  platform->Messages = MakeQtMessageBoxes();
  platform->Clock = MakeQtTimers(target);
  platform->Help = MakeQtHelpEngine();
  platform->ProgramDirectory = ProgramDirectory();
  platform->PathSeparator = '/';

  Application app(std::move(platform));
  target.App = &app;
  app.Form_Load();
  return qtApp.exec();
}

// The floors for the Linux program's idle cost: a Qt 6 Widgets program with one small
// window and a 200 ms timer whose handler does nothing; with --no-timer, the same window
// waiting on its event loop with no timer at all (the least any window can cost).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare_qt_timer");
  window.resize(145, 215);  // about the main window's client area
  window.show();
  QTimer timer;
  timer.setInterval(200);
  QObject::connect(&timer, &QTimer::timeout, [] {});
  if (argc < 2 || std::strcmp(argv[1], "--no-timer") != 0) timer.start();
  return app.exec();
}

// The floor for the Linux program's idle cost: a Qt 6 Widgets program with one small
// window and a 200 ms timer whose handler does nothing. What the program costs above
// this is what its watcher costs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare_qt_timer");
  window.resize(145, 215);  // about the main window's client area
  window.show();
  QTimer timer;
  timer.setInterval(200);
  QObject::connect(&timer, &QTimer::timeout, [] {});
  timer.start();
  return app.exec();
}

// The program block: creates the application and its main window and runs
// the event loop until the main window closes.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Ovantrellium 23.9.01");
  window.resize(1280, 800);
  window.show();
  return app.exec();
}

// The program block: fills the shared tables and defaults, creates the main
// window (which reserves the sample blocks and reads the processor count) and
// runs the event loop until the main window closes.
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "platform/qt_dispatcher.h"

int main(int argc, char** argv) {
  ovn::InitShared();
  QApplication app(argc, argv);
  QMainWindow window;
  ovn::QtDispatcher dispatcher(&window);
  ovn::SetGuiDispatcher(&dispatcher);
  if (!ovn::ReserveSampleStore()) {
    QMessageBox::critical(nullptr, "Ovantrellium", "Not enough memory for the sample store.");
    return 1;
  }
  ovn::SetCPUCount(ovn::GetCpuCount());
  window.setWindowTitle(QString("Ovantrellium ") + ovn::VersionText);
  window.resize(1280, 800);
  window.show();
  int rc = app.exec();
  ovn::WaitForWorkers();
  ovn::SetGuiDispatcher(nullptr);
  ovn::ReleaseSampleStore();
  return rc;
}

// The program block: fills the shared tables and defaults, creates the main
// window (FormCreate: sample blocks, bitmaps, folders, settings file, the
// saved task) and the five dialogs, shows the window with the about box
// over it and runs the event loop
// until it closes (FormClose: analysis settings, settings file, blocks).
#include <QApplication>
#include <exception>
#include <new>

#include "app/main_window.h"
#include "app/prompts.h"
#include "foundation/file_writes.h"
#include "foundation/tables.h"

int main(int argc, char** argv) {
  ovn::IgnoreFileSizeSignal();  // a write past ulimit -f fails instead of killing
  ovn::InitShared();
  QApplication app(argc, argv);
  try {
    ovn::Tmainform mainform;
    mainform.show();
    mainform.ShowAboutAtStart();
    return app.exec();
  } catch (const std::bad_alloc&) {
    ovn::MakeMessageBox(nullptr, QMessageBox::Critical, "Not enough memory for the sample store.",
                        QMessageBox::Ok)
        ->exec();
  } catch (const std::exception& e) {
    ovn::MakeMessageBox(nullptr, QMessageBox::Critical, e.what(), QMessageBox::Ok)->exec();
  }
  return 1;
}

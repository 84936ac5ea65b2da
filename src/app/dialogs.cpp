#include "app/dialogs.h"

namespace ovn {

namespace {

void Frame(QDialog* d, const char* objectName, const char* caption, int w, int h) {
  d->setObjectName(objectName);
  d->setWindowTitle(caption);
  d->setModal(true);
  d->resize(w, h);
}

}  // namespace

Tchsettingsform::Tchsettingsform(QWidget* parent) : QDialog(parent) {
  Frame(this, "chsettingsform", "Acquisition settings", 420, 300);
}
Tcelltypesform::Tcelltypesform(QWidget* parent) : QDialog(parent) {
  Frame(this, "celltypesform", "Edit celltype data", 560, 420);
}
Tdlg_about::Tdlg_about(QWidget* parent) : QDialog(parent) {
  Frame(this, "dlg_about", "About Ovantrellium", 360, 240);
}
Tdlg_custom::Tdlg_custom(QWidget* parent) : QDialog(parent) {
  Frame(this, "dlg_custom", "Customize colors", 420, 320);
}

Dialogs CreateDialogs(QWidget* parent) {
  Dialogs d;
  d.chsettingsform = new Tchsettingsform(parent);
  d.dlg_filters = new Tdlg_filters(parent);
  d.celltypesform = new Tcelltypesform(parent);
  d.dlg_about = new Tdlg_about(parent);
  d.dlg_custom = new Tdlg_custom(parent);
  return d;
}

}  // namespace ovn

// The five dialogs of the program, created once after the main window and
// kept until the end. Their contents come with their own work; for now each
// is an empty frame with its caption.
#pragma once

#include <QDialog>

#include "app/filter_dialog.h"  // Tdlg_filters, custom file-name filters

namespace ovn {

class Tchsettingsform : public QDialog {  // acquisition (channel) settings
 public:
  explicit Tchsettingsform(QWidget* parent);
};
class Tcelltypesform : public QDialog {  // cell-type lists
 public:
  explicit Tcelltypesform(QWidget* parent);
};
class Tdlg_about : public QDialog {
 public:
  explicit Tdlg_about(QWidget* parent);
};
class Tdlg_custom : public QDialog {  // colours
 public:
  explicit Tdlg_custom(QWidget* parent);
};

struct Dialogs {
  Tchsettingsform* chsettingsform = nullptr;
  Tdlg_filters* dlg_filters = nullptr;
  Tcelltypesform* celltypesform = nullptr;
  Tdlg_about* dlg_about = nullptr;
  Tdlg_custom* dlg_custom = nullptr;
};

// Creates the five dialogs in the program's order, owned by `parent`.
Dialogs CreateDialogs(QWidget* parent);

}  // namespace ovn

// Tdlg_filters, the dialog "Custom filename filters": the controls over the
// shell's FilterDialogModel. Modal, fixed size, centred on the main window;
// OK is the default button, Cancel (and Esc) closes without writing.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "shell/filter_dialog.h"

namespace ovn {

class Tdlg_filters : public QDialog {
 public:
  explicit Tdlg_filters(QWidget* parent);

  // FormShow for `task`, then the dialog, modal. Returns the changed flag:
  // the main window refreshes its filter controls when it is set.
  bool Edit(int task);
  // FormShow without showing (the dialog's start state for `task`).
  void FormShow(int task);
  const FilterDialogModel& model() const { return model_; }

  QLabel *lab_filterdesc = nullptr, *lab_filter = nullptr, *lab_filterlist = nullptr;
  QLineEdit *ed_filterdesc = nullptr, *ed_filter = nullptr;
  QListWidget* list_filters = nullptr;
  QPushButton *but_addfilter = nullptr, *but_removefilter = nullptr, *but_changefilter = nullptr,
              *but_cancel = nullptr, *but_ok = nullptr;

 private:
  void FillFilterList();
  void ShowSelection();  // the selected entry in the list, edits and buttons
  void but_addfilterClick();
  void but_removefilterClick();
  void but_changefilterClick();
  void but_okClick();

  FilterDialogModel model_;
};

}  // namespace ovn

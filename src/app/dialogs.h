// The five dialogs of the program, created once after the main window and
// kept until the end. Each mirrors its Qt-free form (shell/dialog_models.h):
// the controls are copied into the form before a handler runs and back
// afterwards. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "shell/dialog_models.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

#include "app/filter_dialog.h"  // Tdlg_filters, custom file-name filters

namespace ovn {

class Tchsettingsform : public QDialog {  // acquisition (channel) settings
 public:
  explicit Tchsettingsform(QWidget* parent);
  QComboBox* combo_numch = nullptr;
  QLineEdit* ed_samplingrate = nullptr;
  QComboBox *combo_var[4] = {}, *combo_unit[4] = {};
  QLineEdit* ed_mult[4] = {};
  QPushButton *but_ok = nullptr, *but_cancel = nullptr;
  const AcquisitionForm& form() const { return form_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Pull();
  void Push();
  void EnableRows();
  AcquisitionForm form_;
};
class Tcelltypesform : public QDialog {  // cell-type lists
 public:
  explicit Tcelltypesform(QWidget* parent);
  QLineEdit* edits[5] = {};    // 1..4: ed_brainarea, ed_celltype, ed_treatment, ed_acutetreat
  QListWidget* lists[5] = {};  // 1..4: list_brainarea .. list_acutetreat
  QPushButton *but_add = nullptr, *but_remove = nullptr, *but_change = nullptr, *but_ok = nullptr,
              *but_cancel = nullptr;
  // CellTypeDialogOK: set by OK of the last showing.
  bool confirmed() const { return model_.ok; }
  CellTypeEditor& model() { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Pull();
  void Push();
  void Run(void (CellTypeEditor::*op)());
  CellTypeEditor model_;
};

class Tdlg_about : public QDialog {
 public:
  explicit Tdlg_about(QWidget* parent);
  QLabel *lab_ovnversion = nullptr, *text_about = nullptr;
  QPushButton* but_ok = nullptr;
  bool closedOnce() const { return closedOnce_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool closedOnce_ = false;
};

class Tdlg_custom : public QDialog {  // colours
 public:
  explicit Tdlg_custom(QWidget* parent);
  QComboBox *combo_graphitems = nullptr, *combo_color = nullptr;
  QFrame* color_panel = nullptr;
  QPushButton *but_apply = nullptr, *but_close = nullptr;
  uint32_t panelColour() const { return colour_; }
  void SetPanelColour(uint32_t argb);
  int SelectedColorItem = 0;
  // Called after every Apply (the main window repaints what shows the colour).
  std::function<void()> ColorRepaintCallback;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;  // a click on color_panel

 private:
  uint32_t colour_ = 0xFF000000;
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

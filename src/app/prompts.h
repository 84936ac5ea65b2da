// The main window's file dialog and message boxes behind one interface, so
// that tests replace them with a fake chooser and recorded boxes (a modal box
// would block an offscreen test). GUI thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/filter_dialog.h"

class QDialog;
class QWidget;

namespace ovn {

class WindowPrompts {
 public:
  virtual ~WindowPrompts() = default;
  // The open dialog: `filters` its filters in order, each a description and
  // its pattern, `selected` the 1-based filter shown first. Empty when the
  // user cancels.
  virtual std::optional<std::string> ChooseFile(QWidget* parent, const std::string& folder,
                                                const std::vector<FilterEntry>& filters,
                                                int selected) = 0;
  // A warning box with OK.
  virtual void Warn(QWidget* parent, const std::string& text) = 0;
  // An information box with OK.
  virtual void Inform(QWidget* parent, const std::string& text) = 0;
  // A warning box with OK and Cancel; true = OK.
  virtual bool AskOkCancel(QWidget* parent, const std::string& text) = 0;
};

// QFileDialog and QMessageBox.
class QtPrompts : public WindowPrompts {
 public:
  std::optional<std::string> ChooseFile(QWidget* parent, const std::string& folder,
                                        const std::vector<FilterEntry>& filters,
                                        int selected) override;
  void Warn(QWidget* parent, const std::string& text) override;
  void Inform(QWidget* parent, const std::string& text) override;
  bool AskOkCancel(QWidget* parent, const std::string& text) override;
};

// A message box titled "Ovantrellium" whose text is shown as plain text:
// a file name or a reason that looks like markup ("<font color=red>...")
// is shown as it is, never rendered. Every box of the program is made here.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                            const std::string& text,
                                            QMessageBox::StandardButtons buttons);
// Shows `dialog` until it is done and returns its result: over a window
// whose work runs without blocking that window (the window's input is
// dropped meanwhile and a close asked is deferred, not lost), else modally.
int RunDialog(QDialog& dialog);
// RunDialog for a box; returns the button clicked (NoButton when none was).
QMessageBox::StandardButton ShowBox(QMessageBox& box);
// MakeMessageBox with OK, shown by ShowBox.
void ShowPlainWarning(QWidget* parent, const std::string& text);

// The Qt name filters, one per filter and in order: "Axon binary format
// (*.abf)"; the ";"s of a pattern ("*.abf;*.atf") become blanks, and runs
// of blanks one blank.
QStringList QtNameFilters(const std::vector<FilterEntry>& filters);
// Message texts end lines with CR; Qt boxes want LF.
QString BoxText(const std::string& text);

}  // namespace ovn

#include "app/prompts.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/work_gate.h"

namespace ovn {

QStringList QtNameFilters(const std::vector<FilterEntry>& filters) {
  QStringList out;
  for (const FilterEntry& f : filters) {
    QString patterns = QString::fromStdString(f.pattern);
    patterns.replace(';', ' ');
    // As the file dialog keeps it (runs of blanks made one), so that the
    // selected filter is found among them.
    out << (QString::fromStdString(f.desc) + " (" + patterns + ")").simplified();
  }
  return out;
}

QString BoxText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

// A dialog or box over a window whose work runs leaves that window
// unblocked: its gate drops the window's input while the work runs, so the
// dialog is all that takes input, and a close asked meanwhile (the close
// button, the window manager) reaches the window, which closes once the
// work has returned. Under a modal dialog the window would get no close at
// all. Any other dialog is modal.
int RunDialog(QDialog& dialog) {
  WorkGate* gate = dialog.parentWidget() ? WorkGate::Of(dialog.parentWidget()->window()) : nullptr;
  WorkGate::Asking asking(gate);
  if (!gate || !gate->Busy()) return dialog.exec();
  dialog.setWindowModality(Qt::NonModal);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  dialog.activateWindow();
  loop.exec(QEventLoop::DialogExec);
  return dialog.result();
}

std::optional<std::string> QtPrompts::ChooseFile(QWidget* parent, const std::string& folder,
                                                 const std::vector<FilterEntry>& filters,
                                                 int selected) {
  QFileDialog dialog(parent, "Open", QString::fromStdString(folder));
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QStringList list = QtNameFilters(filters);
  dialog.setNameFilters(list);
  if (selected >= 1 && selected <= list.size()) dialog.selectNameFilter(list[selected - 1]);
  if (RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  const QByteArray path = QFile::encodeName(dialog.selectedFiles().first());
  return std::string(path.constData(), static_cast<size_t>(path.size()));
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                            const std::string& text,
                                            QMessageBox::StandardButtons buttons) {
  auto box = std::make_unique<QMessageBox>(icon, "Ovantrellium", QString(), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(BoxText(text));
  return box;
}

QMessageBox::StandardButton ShowBox(QMessageBox& box) {
  RunDialog(box);
  return box.standardButton(box.clickedButton());
}

void ShowPlainWarning(QWidget* parent, const std::string& text) {
  ShowBox(*MakeMessageBox(parent, QMessageBox::Warning, text, QMessageBox::Ok));
}

void QtPrompts::Warn(QWidget* parent, const std::string& text) {
  ShowPlainWarning(parent, text);
}

void QtPrompts::Inform(QWidget* parent, const std::string& text) {
  ShowBox(*MakeMessageBox(parent, QMessageBox::Information, text, QMessageBox::Ok));
}

bool QtPrompts::AskOkCancel(QWidget* parent, const std::string& text) {
  return ShowBox(*MakeMessageBox(parent, QMessageBox::Warning, text,
                                 QMessageBox::Ok | QMessageBox::Cancel)) == QMessageBox::Ok;
}

}  // namespace ovn

/*
 * Lays out the custom filename filter dialog and routes its controls to FilterDialogModel.
 * Choosing a list row selects an entry. The three buttons add, remove or change an entry using the
 * two edit texts, and OK lets the model commit. List rebuilds and row changes made in code run
 * under a signal blocker, so they never feed back into Select.
 */
#include "app/filter_dialog.h"

#include <QSignalBlocker>

#include "app/form_widgets.h"

namespace ovn {

namespace {

QString Q(const std::string& s) {
  // Converts with an explicit length, so the whole string is converted even if it holds a NUL.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

Tdlg_filters::Tdlg_filters(QWidget* parent) : QDialog(parent) {
  setObjectName("dlg_filters");
  setWindowTitle("Custom filename filters");
  setModal(true);
  setFixedSize(420, 320);
  auto label = [this](const char* name, const char* text, QRect r) {
    return Label(this, name, text, r);
  };
  auto button = [this](const char* name, const char* text, QRect r) {
    QPushButton* b = Button(this, name, text, r);
    // With auto-default off, Enter in an edit triggers only OK, the default button, and not
    // whichever button last had focus.
    b->setAutoDefault(false);
    return b;
  };
  lab_filterdesc = label("lab_filterdesc", "Description:", {12, 10, 200, 18});
  ed_filterdesc = new QLineEdit(this);
  ed_filterdesc->setObjectName("ed_filterdesc");
  ed_filterdesc->setGeometry(12, 30, 240, 24);
  lab_filter = label("lab_filter", "Filter and extension:", {264, 10, 150, 18});
  ed_filter = new QLineEdit(this);
  ed_filter->setObjectName("ed_filter");
  ed_filter->setGeometry(264, 30, 144, 24);
  lab_filterlist = label("lab_filterlist", "Available filters:", {12, 62, 200, 18});
  list_filters = new QListWidget(this);
  list_filters->setObjectName("list_filters");
  list_filters->setGeometry(12, 82, 300, 226);
  but_addfilter = button("but_addfilter", "Add new", {324, 82, 84, 26});
  but_removefilter = button("but_removefilter", "Remove", {324, 114, 84, 26});
  but_changefilter = button("but_changefilter", "Change", {324, 146, 84, 26});
  but_cancel = button("but_cancel", "Cancel", {324, 250, 84, 26});
  but_ok = button("but_ok", "OK", {324, 282, 84, 26});
  but_ok->setDefault(true);

  // list_filtersKeyUp / list_filtersMouseUp: the entry at the list's index.
  connect(list_filters, &QListWidget::currentRowChanged, this, [this](int row) {
    // The list row is 0-based, while the model's selected() is 1-based, as ShowSelection's - 1
    // shows.
    model_.Select(row);
    ShowSelection();
  });
  connect(but_addfilter, &QPushButton::clicked, this, [this] { but_addfilterClick(); });
  connect(but_removefilter, &QPushButton::clicked, this, [this] { but_removefilterClick(); });
  connect(but_changefilter, &QPushButton::clicked, this, [this] { but_changefilterClick(); });
  connect(but_cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(but_ok, &QPushButton::clicked, this, [this] { but_okClick(); });
}

// exec blocks until the dialog closes. The result is the model's changed flag, whichever button
// closed the dialog.
bool Tdlg_filters::Edit(int task) {
  FormShow(task);
  exec();
  return model_.changed();
}

void Tdlg_filters::FormShow(int task) {
  model_.Show(task);
  FillFilterList();
  // The edits start empty, and Remove and Change stay disabled until a row is chosen.
  ed_filterdesc->clear();
  ed_filter->clear();
  but_removefilter->setEnabled(false);
  but_changefilter->setEnabled(false);
}

void Tdlg_filters::FillFilterList() {
  const QSignalBlocker guard(list_filters);
  list_filters->clear();
  for (const std::string& line : model_.Lines()) list_filters->addItem(Q(line));
}

void Tdlg_filters::ShowSelection() {
  {
    const QSignalBlocker guard(list_filters);
    // Setting the row in code would otherwise emit currentRowChanged and call Select again.
    list_filters->setCurrentRow(model_.selected() - 1);
  }
  ed_filterdesc->setText(Q(model_.descText()));
  ed_filter->setText(Q(model_.patternText()));
  but_removefilter->setEnabled(model_.editable());
  but_changefilter->setEnabled(model_.editable());
}

void Tdlg_filters::but_addfilterClick() {
  // Only the list is refreshed; the edits and the button states are left as they were.
  if (model_.Add(S(ed_filterdesc->text()), S(ed_filter->text()))) FillFilterList();
}

void Tdlg_filters::but_removefilterClick() {
  // After a removal the list is rebuilt and the model's new selection is shown.
  if (!model_.Remove()) return;
  FillFilterList();
  ShowSelection();
}

void Tdlg_filters::but_changefilterClick() {
  if (!model_.Change(S(ed_filterdesc->text()), S(ed_filter->text()))) return;
  FillFilterList();
  // Only the row is restored, so the edits keep the texts just applied.
  const QSignalBlocker guard(list_filters);
  list_filters->setCurrentRow(model_.selected() - 1);
}

void Tdlg_filters::but_okClick() {
  model_.Ok();
  accept();
}

}  // namespace ovn

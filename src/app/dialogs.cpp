/*
 * Builds the acquisition-settings, cell-type, about and colour dialogs by hand with fixed
 * geometry, and CreateDialogs makes them together with the filter dialog. The acquisition and
 * cell-type dialogs each keep a Qt-free model. Their handlers follow one pattern: Pull copies the
 * controls into the model, a model call does the work, and Push writes the model back into the
 * controls. The about box closes itself at the first mouse movement, but only until it has been
 * closed once. The colour dialog keeps an opaque working colour; Apply hands it to ApplyColour and
 * then calls the optional repaint callback.
 */
#include "app/dialogs.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <cmath>

#include "app/form_widgets.h"

namespace ovn {

namespace {

// Shared setup for the hand-built dialogs: object name, caption, modality and starting size.
void Frame(QDialog* d, const char* objectName, const char* caption, int w, int h) {
  d->setObjectName(objectName);
  d->setWindowTitle(caption);
  d->setModal(true);
  d->resize(w, h);
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// ---- acquisition settings ---------------------------------------------------------------

Tchsettingsform::Tchsettingsform(QWidget* parent) : QDialog(parent) {
  Frame(this, "chsettingsform", "Acquisition settings", 508, 207);
  Label(this, "lab_numchannels", "No. channels:", {12, 12, 100, 22});
  combo_numch = new QComboBox(this);
  combo_numch->setObjectName("combo_numch");
  // The entries run "1" to "4", so channelsIndex is the channel count minus one.
  combo_numch->addItems({"1", "2", "3", "4"});
  combo_numch->setGeometry(116, 12, 60, 22);
  Label(this, "lab_samplingrate", "Sampling rate [Hz]:", {200, 12, 130, 22});
  ed_samplingrate = new QLineEdit("20000", this);
  ed_samplingrate->setObjectName("ed_samplingrate");
  ed_samplingrate->setGeometry(334, 12, 90, 22);
  // Builds one row per channel, 28 px apart. Row 3 sits at y = 46 + 84 = 130.
  for (int k = 0; k < 4; ++k) {
    const int y = 46 + 28 * k;
    const QString n = QString::number(k);
    Label(this, "lab_ch" + n, "Channel #" + n + ":", {12, y, 80, 22});
    combo_var[k] = new QComboBox(this);
    combo_var[k]->setObjectName("combo_var" + n);
    for (const char* s : kAcqSignals) combo_var[k]->addItem(s);
    combo_var[k]->setGeometry(92, y, 170, 22);
    Label(this, "lab_unit" + n, "Unit:", {270, y, 34, 22});
    combo_unit[k] = new QComboBox(this);
    combo_unit[k]->setObjectName("combo_unit" + n);
    for (const char* s : kAcqUnits) combo_unit[k]->addItem(QString::fromUtf8(s));
    combo_unit[k]->setGeometry(306, y, 60, 22);
    Label(this, "lab_mult" + n, "Mult.:", {376, y, 40, 22});
    ed_mult[k] = new QLineEdit(this);
    ed_mult[k]->setObjectName("ed_mult" + n);
    ed_mult[k]->setGeometry(418, y, 78, 22);
    // Pull first, so the model sees every control's current text. AcquisitionMultiplierChanged may
    // then rewrite the form, and Push shows the result.
    connect(ed_mult[k], &QLineEdit::editingFinished, this, [this, k] {
      Pull();
      AcquisitionMultiplierChanged(form_, k);
      Push();
    });
  }
  but_cancel = Button(this, "but_cancel", "Cancel", {330, 170, 80, 26});
  but_ok = Button(this, "but_ok", "OK", {416, 170, 80, 26});
  but_ok->setDefault(true);
  // Reacts as soon as the channel count changes, without waiting for OK.
  connect(combo_numch, &QComboBox::currentIndexChanged, this, [this] { EnableRows(); });
  connect(but_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The model decides the outcome. The dialog closes only on Unchanged or Confirmed.
  connect(but_ok, &QPushButton::clicked, this, [this] {
    Pull();
    switch (AcquisitionOkClicked(form_)) {
      case AcquisitionOkResult::Unchanged:
        reject();  // nothing to lay out again
        break;
      case AcquisitionOkResult::Confirmed:
        accept();
        break;
      case AcquisitionOkResult::StaysOpen:  // an unparsable rate
        break;
    }
  });
  // Shows the form's default values from the moment the dialog is created.
  Push();
}

void Tchsettingsform::Pull() {
  form_.channelsIndex = combo_numch->currentIndex();
  form_.samplingRate = ed_samplingrate->text().toStdString();
  for (int k = 0; k < 4; ++k) {
    form_.signal[k] = combo_var[k]->currentIndex();
    form_.unit[k] = combo_unit[k]->currentIndex();
    form_.multiplier[k] = ed_mult[k]->text().toStdString();
  }
}

// Setting combo_numch fires its signal only when the index actually changes, so EnableRows is also
// called explicitly at the end.
void Tchsettingsform::Push() {
  combo_numch->setCurrentIndex(form_.channelsIndex);
  ed_samplingrate->setText(Q(form_.samplingRate));
  for (int k = 0; k < 4; ++k) {
    combo_var[k]->setCurrentIndex(form_.signal[k]);
    combo_unit[k]->setCurrentIndex(form_.unit[k]);
    ed_mult[k]->setText(Q(form_.multiplier[k]));
  }
  EnableRows();
}

void Tchsettingsform::EnableRows() {
  // Reads the count straight from the combo so this also works when called from the combo's
  // signal, before any Pull.
  form_.channelsIndex = combo_numch->currentIndex();
  // Starts at 1, so row 0 is always enabled and the model decides about rows 1 to 3.
  for (int k = 1; k < 4; ++k) {
    const bool on = AcquisitionRowEnabled(form_, k);
    combo_var[k]->setEnabled(on);
    combo_unit[k]->setEnabled(on);
    ed_mult[k]->setEnabled(on);
  }
}

void Tchsettingsform::showEvent(QShowEvent* event) {
  // Pull, then AcquisitionFormShow, then Push, so the form can refresh its values before the
  // dialog appears.
  Pull();
  AcquisitionFormShow(form_);
  Push();
  // Places the dialog's centre over the parent's centre.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  but_ok->setFocus();
  QDialog::showEvent(event);
}

// ---- cell-type lists -------------------------------------------------------------------

Tcelltypesform::Tcelltypesform(QWidget* parent) : QDialog(parent) {
  Frame(this, "celltypesform", "Edit celltype data", 598, 280);
  // Element 0 is blank, so that columns 1..4 match the model's column numbers.
  const char* captions[5] = {
      "", "System/brain area:", "Cell type:", "Treatment group:", "Acute treatment / ROI:"};
  const char* edits[5] = {"", "ed_brainarea", "ed_celltype", "ed_treatment", "ed_acutetreat"};
  const char* listNames[5] = {"", "list_brainarea", "list_celltype", "list_treatment",
                              "list_acutetreat"};
  for (int c = 1; c <= 4; ++c) {
    // Columns are 147 px apart. Column 4 starts at x = 449 and ends at 589, inside the 598 px
    // width.
    const int x = 8 + (c - 1) * 147;
    Label(this, QString("lab_col%1").arg(c), captions[c], {x, 6, 140, 18});
    // this-> is needed because the local array edits, which holds object names, hides the member
    // of the same name.
    this->edits[c] = new QLineEdit(this);
    this->edits[c]->setObjectName(edits[c]);
    this->edits[c]->setGeometry(x, 26, 140, 22);
    this->edits[c]->setMaxLength(255);
    Label(this, QString("lab_avail%1").arg(c), "Available:", {x, 52, 140, 18});
    lists[c] = new QListWidget(this);
    lists[c]->setObjectName(listNames[c]);
    lists[c]->setGeometry(x, 72, 140, 160);
    // Mouse releases reach the list's viewport, while key and focus events reach the list itself,
    // so the filter watches both as well as the edit.
    this->edits[c]->installEventFilter(this);
    lists[c]->installEventFilter(this);
    lists[c]->viewport()->installEventFilter(this);
  }
  but_add = Button(this, "but_add", "Add new", {8, 244, 80, 26});
  but_remove = Button(this, "but_remove", "Remove", {94, 244, 80, 26});
  but_change = Button(this, "but_change", "Change", {180, 244, 80, 26});
  but_cancel = Button(this, "but_cancel", "Cancel", {420, 244, 80, 26});
  but_ok = Button(this, "but_ok", "OK", {508, 244, 80, 26});
  but_ok->setDefault(true);
  connect(but_add, &QPushButton::clicked, this, [this] { Run(&CellTypeEditor::Add); });
  connect(but_remove, &QPushButton::clicked, this, [this] { Run(&CellTypeEditor::Remove); });
  connect(but_change, &QPushButton::clicked, this, [this] { Run(&CellTypeEditor::Change); });
  connect(but_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(but_ok, &QPushButton::clicked, this, [this] {
    model_.Ok();
    accept();
  });
}

void Tcelltypesform::Pull() {
  // Only the edit texts are copied. List selections reach the model through SelectItem in
  // eventFilter.
  for (int c = 1; c <= 4; ++c) model_.edit[c] = edits[c]->text().toStdString();
}

void Tcelltypesform::Push() {
  for (int c = 1; c <= 4; ++c) {
    // The blocker stops clear, addItem and setCurrentRow from emitting signals while a list is
    // rebuilt. The model's 1-based selection becomes a row, and 0 becomes -1, which leaves no row
    // selected.
    const QSignalBlocker block(lists[c]);
    lists[c]->clear();
    for (const std::string& s : model_.Items(c)) lists[c]->addItem(Q(s));
    lists[c]->setCurrentRow(model_.Selected(c) - 1);
    edits[c]->setText(Q(model_.edit[c]));
  }
  // Remove and Change are both governed by one model flag.
  but_remove->setEnabled(model_.removeChangeEnabled);
  but_change->setEnabled(model_.removeChangeEnabled);
}

// Applies any CellTypeEditor operation inside the Pull and Push pair.
void Tcelltypesform::Run(void (CellTypeEditor::*op)()) {
  Pull();
  (model_.*op)();
  Push();
}

void Tcelltypesform::showEvent(QShowEvent* event) {
  // No Pull here: the model's Show sets the state, and the controls are simply overwritten from
  // it.
  model_.Show();
  Push();
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  but_ok->setFocus();
  QDialog::showEvent(event);
}

bool Tcelltypesform::eventFilter(QObject* watched, QEvent* event) {
  for (int c = 1; c <= 4; ++c) {
    const bool isList = watched == lists[c] || watched == lists[c]->viewport();
    if (watched != edits[c] && !isList) continue;
    // Records which column's edit or list last lost focus, so the model can tell which list a
    // later button click refers to.
    if (event->type() == QEvent::FocusOut) model_.activeList = c;
    // Acts on releases only, after the list has already moved its current row.
    const bool select = isList && (event->type() == QEvent::MouseButtonRelease ||
                                   event->type() == QEvent::KeyRelease);
    // A row of -1, meaning an empty list or no current item, selects nothing.
    if (select && lists[c]->currentRow() >= 0) {
      Pull();
      model_.SelectItem(c, lists[c]->currentRow());
      Push();
    }
  }
  // The filter never consumes the event, so the edits and lists still handle it normally.
  return QDialog::eventFilter(watched, event);
}

// ---- about box -------------------------------------------------------------------------

Tdlg_about::Tdlg_about(QWidget* parent) : QDialog(parent) {
  Frame(this, "dlg_about", "About Ovantrellium", 489, 342);
  // The about picture: a dark blue field with a trace across it.
  QPixmap picture(489, 342);
  {
    // Paints the picture once into a pixmap, which then becomes the full-size background label.
    QPainter p(&picture);
    QLinearGradient g(0, 0, 0, 342);
    g.setColorAt(0, QColor(0x1B, 0x2A, 0x49));
    g.setColorAt(1, QColor(0x05, 0x0A, 0x18));
    p.fillRect(picture.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x4D, 0xCD, 0xF6), 2));
    QPolygonF trace;
    // Takes one point every 3 px: a sine of amplitude 8 around y = 300 plus a dip every 120 px. At
    // x = 60 the dip is -60; at x = 57 it is -60 × (1 - 3/6) = -30.
    for (int x = 0; x <= 489; x += 3) {
      const double t = x / 489.0;
      const double spike =
          (x % 120 > 54 && x % 120 < 66) ? -60.0 * (1 - std::abs(x % 120 - 60) / 6.0) : 0;
      trace << QPointF(x, 300 + 8 * std::sin(t * 25) + spike);
    }
    p.drawPolyline(trace);
  }
  auto* img_about = new QLabel(this);
  img_about->setTextFormat(Qt::PlainText);
  img_about->setObjectName("img_about");
  img_about->setPixmap(picture);
  img_about->setGeometry(0, 0, 489, 342);
  // Mouse tracking on both the label and the dialog delivers move events with no button pressed.
  // The picture covers the whole dialog.
  img_about->setMouseTracking(true);
  img_about->installEventFilter(this);
  setMouseTracking(true);
  lab_ovnversion = Label(this, "lab_ovnversion", Q(AboutVersionLine()), {0, 24, 489, 30});
  QFont f = lab_ovnversion->font();
  f.setPointSize(14);
  lab_ovnversion->setFont(f);
  lab_ovnversion->setAlignment(Qt::AlignCenter);
  lab_ovnversion->setStyleSheet("color: khaki;");
  QString capacity = Q(AboutCapacityText());
  // Turns CRLF line ends from the text into LF before it reaches the label.
  capacity.replace("\r\n", "\n");
  text_about = Label(this, "text_about", capacity, {40, 80, 420, 160});
  text_about->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_about->setStyleSheet("color: lightgrey;");
  // The text labels let mouse events through, so moves over the text still reach the widgets that
  // close the box.
  for (QLabel* l : {lab_ovnversion, text_about}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  but_ok = Button(this, "but_ok", "Let's go", {200, 250, 89, 28});
  but_ok->setDefault(true);
  // The effect is parented to the button, which owns it.
  auto* opacity = new QGraphicsOpacityEffect(but_ok);
  opacity->setOpacity(0.6);
  but_ok->setGraphicsEffect(opacity);
  connect(but_ok, &QPushButton::clicked, this, &QDialog::accept);
  // Centred here because this dialog has no showEvent override.
  if (parent) move(parent->geometry().center() - rect().center());
}

void Tdlg_about::done(int result) {
  // Closing by OK or Esc goes through done, and the window's close button goes through closeEvent.
  // Both set the flag, so the box stops closing itself on movement after any of them.
  closedOnce_ = true;
  QDialog::done(result);
}

void Tdlg_about::closeEvent(QCloseEvent* event) {
  closedOnce_ = true;
  QDialog::closeEvent(event);
}

void Tdlg_about::mouseMoveEvent(QMouseEvent* event) {
  if (!closedOnce_) close();  // the start-up box goes at the first movement
  QDialog::mouseMoveEvent(event);
}

bool Tdlg_about::eventFilter(QObject* watched, QEvent* event) {
  // Catches moves that are delivered to the picture label, with the same once-only rule as
  // mouseMoveEvent.
  if (event->type() == QEvent::MouseMove && !closedOnce_) close();
  return QDialog::eventFilter(watched, event);
}

// ---- colours ---------------------------------------------------------------------------

Tdlg_custom::Tdlg_custom(QWidget* parent) : QDialog(parent) {
  Frame(this, "dlg_custom", "Customize colors", 354, 172);
  Label(this, "lab_graphic", "Graphic items:", {12, 12, 110, 22});
  combo_graphitems = new QComboBox(this);
  combo_graphitems->setObjectName("combo_graphitems");
  for (const char* item : kColourItemTexts) combo_graphitems->addItem(item);
  combo_graphitems->setGeometry(126, 12, 216, 22);
  Label(this, "lab_design", "Design colors:", {12, 44, 110, 22});
  combo_color = new QComboBox(this);
  combo_color->setObjectName("combo_color");
  // QColor parses these names directly, and each entry gets a 12 px swatch in its own colour.
  for (const char* name : {"black", "darkslategray", "dimgray", "gray", "silver", "white", "navy",
                           "blue", "teal", "green", "olive", "maroon", "red", "purple", "orange",
                           "khaki", "lightblue", "whitesmoke"}) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor(name));
    combo_color->addItem(QIcon(swatch), name);
  }
  // No colour is preselected, so the first pick always emits a change.
  combo_color->setCurrentIndex(-1);
  combo_color->setGeometry(126, 44, 216, 22);
  color_panel = new QFrame(this);
  color_panel->setObjectName("color_panel");
  color_panel->setFrameShape(QFrame::Box);
  color_panel->setAutoFillBackground(true);
  color_panel->setGeometry(126, 76, 216, 40);
  color_panel->installEventFilter(this);
  but_apply = Button(this, "but_apply", "Apply", {176, 134, 80, 26});
  but_close = Button(this, "but_close", "Close", {262, 134, 80, 26});
  but_close->setDefault(true);
  // Out-of-range indices are ignored. Choosing an item shows that item's current colour on the
  // panel.
  connect(combo_graphitems, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (item < 0 || item >= kColourItems) return;
    SelectedColorItem = item;
    SetPanelColour(ColourOfItem(item));
  });
  connect(combo_color, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) SetPanelColour(QColor(combo_color->itemText(index)).rgba());
  });
  // Reads the item index again so the colour applied matches what the combo shows now.
  connect(but_apply, &QPushButton::clicked, this, [this] {
    SelectedColorItem = combo_graphitems->currentIndex();
    ApplyColour(SelectedColorItem, colour_);
    if (ColorRepaintCallback) ColorRepaintCallback();
  });
  connect(but_close, &QPushButton::clicked, this, &QDialog::accept);
  // The panel starts with item 0's colour, matching the combo's initial index.
  SetPanelColour(ColourOfItem(0));
}

void Tdlg_custom::SetPanelColour(uint32_t argb) {
  // The alpha is forced to opaque, so 0x00336699 becomes 0xFF336699.
  colour_ = argb | 0xFF000000u;
  QPalette pal = color_panel->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(colour_));
  color_panel->setPalette(pal);
}

bool Tdlg_custom::eventFilter(QObject* watched, QEvent* event) {
  // A click on the panel opens the colour picker. Cancelling the picker leaves the colour
  // unchanged, and returning true consumes the release.
  if (watched == color_panel && event->type() == QEvent::MouseButtonRelease) {
    const QColor c = QColorDialog::getColor(QColor::fromRgba(colour_), this, "Colour");
    if (c.isValid()) SetPanelColour(c.rgba());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- creation ----------------------------------------------------------------------------

Dialogs CreateDialogs(QWidget* parent) {
  // Every dialog gets the same parent, so the parent owns them and they last as long as it does.
  Dialogs d;
  d.chsettingsform = new Tchsettingsform(parent);
  d.dlg_filters = new Tdlg_filters(parent);
  d.celltypesform = new Tcelltypesform(parent);
  d.dlg_about = new Tdlg_about(parent);
  d.dlg_custom = new Tdlg_custom(parent);
  return d;
}

}  // namespace ovn

#include "app/settings_tab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "analysis/mepsc/mepsc_prepare.h"
#include "app/main_window.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "settings/settings_edits.h"
#include "shell/labels.h"
#include "shell/settings_tab.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

constexpr uint32_t kFocusFill = 0xFFADD8E6;
constexpr uint32_t kPlainFill = 0xFFF5F5F5;

void Fill(QFrame* f, uint32_t argb) {
  const QColor c = QColor::fromRgba(argb);
  f->setStyleSheet(QString("QFrame#%1 { background: %2; border: 1px solid #c8c8c8; }")
                       .arg(f->objectName(), c.name()));
}

QString Name(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

SettingsTab::SettingsTab(Tmainform& window, QTabWidget* tabs) : QObject(&window), w_(window) {
  for (int task = 1; task <= 5; ++task) BuildPage(task, tabs->widget(task - 1));
  // The MEA well and electrode combos and the cell-type combos of the window.
  for (QComboBox* c : {w_.combo_meawell, w_.combo_meael, w_.combo_brainarea, w_.combo_celltype,
                       w_.combo_treatment}) {
    const std::string name = c->objectName().toStdString();
    connect(c, &QComboBox::activated, this, [this, name](int index) {
      w_.Guarded([&] { SettingsComboChanged(w_, *this, name, index); });
    });
  }
  ShowSettings();
}

void SettingsTab::BuildPage(int task, QWidget* page) {
  // The page scrolls when the tab is lower than its controls.
  auto* content = new QWidget;
  content->setObjectName(page->objectName() + "_content");
  for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QPoint at = child->pos();
    child->setParent(content);
    child->move(at);
  }
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(page->objectName() + "_scroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  int y = task == 5 ? 54 : 26;
  QFrame* frame = nullptr;
  for (const SettingsEdit& e : SettingsEdits()) {
    if (e.page != task) continue;
    auto* edit = new QLineEdit(content);
    edit->setObjectName(e.name);
    if (e.label || !frame) {
      frame = new QFrame(content);
      frame->setObjectName(QString("pan_") + (e.name + 3));
      frame->setGeometry(4, y, 332, 24);
      Fill(frame, kPlainFill);
      auto* label = new QLabel(e.label ? e.label : "", frame);
      label->setTextFormat(Qt::PlainText);
      label->setObjectName(QString("lab_") + (e.name + 3));
      label->setGeometry(4, 1, 196, 22);
      edit->setParent(frame);
      edit->setGeometry(202, 2, 60, 20);
      y += 26;
      if (std::string_view(e.name) == "ed_filterfreq") {
        // The filter command: filters the trace with the frequency and the
        // "HP" box of this page, then runs the analysis again.
        auto* go = new QPushButton("Go", frame);
        go->setObjectName("but_mepscfiltergo");
        go->setGeometry(266, 2, 60, 20);
        connect(go, &QPushButton::clicked, this, [this, go] {
          w_.Guarded([&] { MepscFilterGo(w_); });
          // While the filter ran the button was disabled and the focus
          // moved on to the next settings edit; it comes back here.
          if (go->isEnabled() && go->isVisible()) go->setFocus(Qt::OtherFocusReason);
        });
      }
    } else {
      edit->setParent(frame);  // the bin or maximum beside the first edit
      edit->setGeometry(266, 2, 60, 20);
    }
    edits_[e.name] = edit;
    frames_[e.name] = frame;
    edit->installEventFilter(this);
    const std::string name = e.name;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
      if (!edit->isModified()) return;  // no change of the text: no change event
      edit->setModified(false);
      // A click elsewhere that committed the text acts after the commit:
      // its release waits while the commit's work runs.
      w_.Guarded([&] { SettingsEditChanged(w_, *this, name); });
    });
  }
  int column = 0;
  for (const SettingsSwitch& s : SettingsSwitches()) {
    if (s.page != task) continue;
    auto* box = new QCheckBox(s.caption, content);
    box->setObjectName(s.name);
    box->setGeometry(8 + column * 166, y + 2, 160, 20);
    checks_[s.name] = box;
    const std::string name = s.name;
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
      w_.Guarded([&] { SettingsCheckChanged(w_, *this, name, on); });
    });
    if (++column == 2) {
      column = 0;
      y += 24;
    }
  }
  if (column) y += 24;
  for (const SettingsCombo& c : SettingsCombos()) {
    if (c.page != task) continue;
    auto* label = new QLabel(c.label, content);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(8, y + 2, 120, 22);
    auto* combo = new QComboBox(content);
    combo->setObjectName(c.name);
    for (const char* item : c.items) combo->addItem(item);
    combo->setGeometry(130, y + 2, 200, 22);
    combos_[c.name] = combo;
    const std::string name = c.name;
    connect(combo, &QComboBox::activated, this, [this, name](int index) {
      w_.Guarded([&] { SettingsComboChanged(w_, *this, name, index); });
    });
    // The wheel never changes the mEPSC detector.
    if (name == "combo_mepscalg") combo->installEventFilter(this);
    y += 26;
  }
  content->resize(340, y + 6);
}

QLineEdit* SettingsTab::Edit(const std::string& name) const {
  const auto it = edits_.find(name);
  return it == edits_.end() ? nullptr : it->second;
}

QCheckBox* SettingsTab::Check(const std::string& name) const {
  const auto it = checks_.find(name);
  return it == checks_.end() ? nullptr : it->second;
}

QComboBox* SettingsTab::Combo(const std::string& name) const {
  const auto it = combos_.find(name);
  return it == combos_.end() ? nullptr : it->second;
}

void SettingsTab::Wheel(int delta) {
  if (delta == 0) return;
  QWidget* focus = QApplication::focusWidget();
  const auto* edit = qobject_cast<QLineEdit*>(focus);
  if (!edit) return;
  const std::string name = edit->objectName().toStdString();
  if (!Edit(name)) return;
  w_.Guarded([&] { FormMouseWheel(w_, *this, name, delta); });
}

void SettingsTab::ShowSettings() {
  for (const SettingsEdit& e : SettingsEdits()) {
    if (e.kind == EditKind::Display) continue;
    cfg.CodeChangeGuard = 1;
    SetEditText(e.name, EditValueText(e));
  }
  for (const SettingsSwitch& s : SettingsSwitches()) {
    cfg.CodeChangeGuard = 1;
    SetChecked(s.name, *s.setting() != 0);
  }
  for (const SettingsCombo& c : SettingsCombos()) {
    cfg.CodeChangeGuard = 1;
    SetComboIndex(c.name, SettingsComboIndex(c.name));
  }
  cfg.CodeChangeGuard = 0;
}

namespace {

// Where the window's frame goes so that it stays on the screens there are
// (`areas`, their available geometries), and its size there: on the one
// it overlaps most (without overlap, the nearest one), moved the least, and
// no larger than that area, so that it lies wholly inside.
QRect PlaceOnScreens(const QRect& frame, const QList<QRect>& areas) {
  if (areas.isEmpty()) return frame;
  QRect best;
  int64_t bestOverlap = -1, bestDistance = 0;
  for (const QRect& a : areas) {
    const QRect both = a.intersected(frame);
    const int64_t overlap = both.isEmpty() ? 0 : int64_t{both.width()} * both.height();
    const int64_t dx = std::max(
        {int64_t{a.left()} - frame.right(), int64_t{frame.left()} - a.right(), int64_t{0}});
    const int64_t dy = std::max(
        {int64_t{a.top()} - frame.bottom(), int64_t{frame.top()} - a.bottom(), int64_t{0}});
    const int64_t distance = dx * dx + dy * dy;
    if (overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
      best = a;
      bestOverlap = overlap;
      bestDistance = distance;
    }
  }
  // A window saved on a larger screen is made as large as this one.
  const int width = std::min(frame.width(), best.width());
  const int height = std::min(frame.height(), best.height());
  const int x = std::max(std::min(frame.left(), best.right() + 1 - width), best.left());
  const int y = std::max(std::min(frame.top(), best.bottom() + 1 - height), best.top());
  return {x, y, width, height};
}

// Moves `window` (its frame) onto the screens, no larger than the one it
// goes to.
void KeepOnScreens(QWidget& window) {
  QList<QRect> areas;
  for (const QScreen* s : QGuiApplication::screens()) areas.push_back(s->availableGeometry());
  const QRect frame = window.frameGeometry();
  const QRect to = PlaceOnScreens(frame, areas);
  if (to.size() != frame.size()) window.resize(window.size() - (frame.size() - to.size()));
  if (to.topLeft() != frame.topLeft()) window.move(window.pos() + (to.topLeft() - frame.topLeft()));
}

}  // namespace

bool SettingsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &w_) {
    // The frame a window manager adds is known only after the show: the
    // window is kept on the screens at its show, and once more at its first
    // paint, framed by then (a title bar pushed above the screen otherwise).
    const QEvent::Type t = event->type();
    if (t == QEvent::Show || t == QEvent::Paint) {
      if (t == QEvent::Paint) w_.removeEventFilter(this);
      KeepOnScreens(w_);
    }
    return false;
  }
  if (auto* combo = qobject_cast<QComboBox*>(watched)) {
    return combo->objectName() == "combo_mepscalg" && event->type() == QEvent::Wheel;
  }
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return false;
  const auto frame = frames_.find(edit->objectName().toStdString());
  switch (event->type()) {
    case QEvent::FocusIn:
      if (frame != frames_.end()) Fill(frame->second, kFocusFill);
      break;
    case QEvent::FocusOut:
      if (frame != frames_.end()) Fill(frame->second, kPlainFill);
      break;
    case QEvent::MouseButtonRelease: {
      // A click selects the whole text of an edit that commits its value.
      const SettingsEdit* e = FindSettingsEdit(edit->objectName().toStdString());
      if (e && e->kind != EditKind::Display) edit->selectAll();
      break;
    }
    case QEvent::Wheel:
      // The window stepped it already; the page does not scroll under it.
      return edit->hasFocus();
    default:
      break;
  }
  return false;
}

// ---- SettingsView ----------------------------------------------------------------------
// Text set by code raises no change event here, so each setter also does what
// the change handler does with a raised guard: it lowers it.

QObject* SettingsTab::FindControl(std::string_view name) const {
  if (const auto it = edits_.find(name); it != edits_.end()) return it->second;
  if (const auto it = checks_.find(name); it != checks_.end()) return it->second;
  if (const auto it = combos_.find(name); it != combos_.end()) return it->second;
  return w_.findChild<QObject*>(Name(name));
}

void SettingsTab::SetEditText(std::string_view edit, const std::string& text) {
  if (auto* e = qobject_cast<QLineEdit*>(FindControl(edit))) {
    e->setText(QString::fromStdString(text));
    e->repaint();
  }
  cfg.CodeChangeGuard = 0;
}

std::string SettingsTab::GetEditText(std::string_view edit) {
  if (auto* e = qobject_cast<QLineEdit*>(FindControl(edit))) return e->text().toStdString();
  return {};
}

void SettingsTab::SetChecked(std::string_view control, bool on) {
  QObject* c = FindControl(control);
  if (auto* box = qobject_cast<QCheckBox*>(c)) {
    const QSignalBlocker block(box);
    box->setChecked(on);
  } else if (auto* item = qobject_cast<QAction*>(c)) {
    item->setCheckable(true);
    item->setChecked(on);
  }
  if (!control.starts_with("m_")) cfg.CodeChangeGuard = 0;
}

void SettingsTab::SetComboIndex(std::string_view combo, int index) {
  if (auto* c = qobject_cast<QComboBox*>(FindControl(combo))) {
    const QSignalBlocker block(c);
    if (index >= 0 && index < c->count()) c->setCurrentIndex(index);
  }
  if (combo != "combo_saveres") cfg.CodeChangeGuard = 0;
}

void SettingsTab::SetEnabled(std::string_view control, bool on) {
  QObject* c = FindControl(control);
  if (auto* item = qobject_cast<QAction*>(c)) item->setEnabled(on);
  if (auto* widget = qobject_cast<QWidget*>(c)) widget->setEnabled(on);
}

void SettingsTab::SetVisible(std::string_view control, bool on) {
  QObject* c = FindControl(control);
  if (auto* item = qobject_cast<QAction*>(c)) item->setVisible(on);
  if (auto* widget = qobject_cast<QWidget*>(c)) widget->setVisible(on);
}

void SettingsTab::SetCaption(std::string_view control, const std::string& text) {
  QObject* c = FindControl(control);
  if (auto* item = qobject_cast<QAction*>(c)) item->setText(QString::fromStdString(text));
  if (auto* label = qobject_cast<QLabel*>(c)) label->setText(QString::fromStdString(text));
}

void SettingsTab::SetLabelColor(std::string_view label, uint32_t argb) {
  if (auto* l = qobject_cast<QLabel*>(FindControl(label)))
    l->setStyleSheet(QString("color: %1;").arg(QColor::fromRgba(argb).name()));
}

void SettingsTab::SetSwatchColor(std::string_view swatch, uint32_t argb) {
  if (auto* f = qobject_cast<QFrame*>(FindControl(swatch))) {
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(argb));
    f->setPalette(pal);
  }
}

void SettingsTab::FillCellTypeCombos() {
  w_.FillCellTypeCombos();
}

void SettingsTab::ShowCorrCount(int32_t count) {
  w_.SetCorrText(CorrCountText(count));
}

void SettingsTab::SetPlotAutoscale(int box) {
  if (box >= 1 && box <= 4) Panel(box).Autoscale = 1;
}

void SettingsTab::ShowMessage(const std::string& text) {
  w_.ShowWarning(text);
}

void SettingsTab::SetIgnoredSectionColors(uint32_t argb) {
  ovn::SetIgnoredSectionColors(argb);
}

void SettingsTab::RecalcTraceYRange() {
  if (TaskShown(Task::MEPSC)) CalcMepscYRange();
}

// The window's outer position and size, as the settings file keeps them.
bool SettingsTab::GetWindowBounds(WindowBounds& out) {
  out.left = w_.x();
  out.top = w_.y();
  out.width = w_.width();
  out.height = w_.height();
  return true;
}

void SettingsTab::SetWindowBounds(const WindowBounds& b) {
  constexpr int kLargest = 16384;  // no screen is wider; a larger value is damage
  w_.move(std::clamp(b.left, 0, kLargest), std::clamp(b.top, 0, kLargest));
  w_.resize(std::clamp(b.width, 400, kLargest), std::clamp(b.height, 300, kLargest));
  // The place of another screen setup may lie off the screens there are
  // now: the window is kept on them at its show and at its first paint, its
  // frame known by then, and the close writes the place it then has.
  if (w_.isVisible())
    KeepOnScreens(w_);
  else
    w_.installEventFilter(this);
}

}  // namespace ovn

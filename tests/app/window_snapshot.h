// What the main window shows, as text: the caption, every named label,
// button, check box, edit, combo box, text box and menu item with its text
// and its enabled, visible and checked state. Two snapshots of two windows
// that show the same recording compare equal; Differences names what does
// not. Tests compare the window after a sequence of user actions with a
// fresh start that opens the same recording.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_fit.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "analysis/vc/vc_store.h"
#include "app/main_window.h"
#include "app/window_test_support.h"
#include "drawing/panel_coords.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "panels/panel_state.h"
#include "plots/plot_state.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "shell/navigation.h"
#include "shell/shell_state.h"

namespace ovn::apptest {

struct WindowSnapshot {
  std::map<std::string, std::string> items;
};

// Controls that never describe the recording in view: the timings of the
// last calculation and display, and the recent-file items, which list the
// files opened before.
inline const std::set<std::string>& SnapshotTimingAndHistory() {
  static const std::set<std::string> names = {
      "lab_calctime", "lab_displaytime",    "m_open1",           "m_open2", "m_open3", "m_open4",
      "m_open5",      "m_mepsceventinsert", "m_mepsceventdelete"};
  return names;
}

namespace snapshot_detail {

inline std::string Flags(bool enabled, bool visible) {
  return std::string(enabled ? " enabled" : " disabled") + (visible ? " shown" : " hidden");
}

// The object's name; several objects of one name (a menu item of every plot
// box) are told apart by their order.
inline std::string Key(std::map<std::string, int>& seen, const QObject* o) {
  const std::string name = o->objectName().toStdString();
  const int n = seen[name]++;
  return n == 0 ? name : name + "#" + std::to_string(n);
}

// The text colour a style sheet gives ("color: black;" and "color: #000000;"
// alike); black without one.
inline std::string TextColour(const QString& style) {
  const int at = style.indexOf("color:");
  if (at < 0) return "#000000";
  const QString name = style.mid(at + 6).section(';', 0, 0).trimmed();
  return QColor(name).name().toStdString();
}

// An edit's text; a number as its value ("100" and "100.0" alike).
inline std::string EditValue(const QString& text) {
  bool number = false;
  const double x = text.toDouble(&number);
  return number ? QString::number(x, 'g', 12).toStdString() : "\"" + text.toStdString() + "\"";
}

inline bool Under(const QObject* o, const std::vector<const QWidget*>& parents) {
  for (; o; o = o->parent())
    for (const QWidget* p : parents)
      if (o == p) return true;
  return false;
}

}  // namespace snapshot_detail

// The snapshot of `w`, leaving out the controls named in `skip` and every
// control inside one of `hiddenParts` (such as the settings pages of the
// other tasks, which show settings carried from one recording to the next).
inline WindowSnapshot TakeSnapshot(QWidget& w, const std::set<std::string>& skip,
                                   const std::vector<const QWidget*>& hiddenParts = {}) {
  using snapshot_detail::Flags;
  WindowSnapshot s;
  s.items["caption"] = w.windowTitle().toStdString();
  std::map<std::string, int> seen;
  for (const QWidget* c : w.findChildren<QWidget*>()) {
    // Qt's own parts of a widget ("qt_scrollarea_vcontainer") follow it.
    if (c->objectName().isEmpty() || c->objectName().startsWith("qt_") ||
        skip.count(c->objectName().toStdString()) || snapshot_detail::Under(c, hiddenParts))
      continue;
    const std::string key = snapshot_detail::Key(seen, c);
    const std::string flags = Flags(c->isEnabled(), c->isVisible());
    if (const auto* l = qobject_cast<const QLabel*>(c)) {
      // A hidden label's text is not seen (a hidden plot box keeps its title).
      s.items[key] = (c->isVisible() ? "\"" + l->text().toStdString() + "\"" : std::string()) +
                     flags + " " + snapshot_detail::TextColour(l->styleSheet());
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(c)) {
      s.items[key] = "\"" + b->text().toStdString() + "\"" + flags +
                     (b->isCheckable() ? (b->isChecked() ? " checked" : " unchecked") : "") + " " +
                     snapshot_detail::TextColour(b->styleSheet());
    } else if (const auto* e = qobject_cast<const QLineEdit*>(c)) {
      s.items[key] = snapshot_detail::EditValue(e->text()) + flags;
    } else if (const auto* box = qobject_cast<const QComboBox*>(c)) {
      std::string items;
      for (int k = 0; k < box->count(); ++k) items += box->itemText(k).toStdString() + ";";
      s.items[key] = std::to_string(box->currentIndex()) + " of [" + items + "]" + flags;
    } else if (const auto* t = qobject_cast<const QPlainTextEdit*>(c)) {
      s.items[key] = "\"" + t->toPlainText().toStdString() + "\"";
    } else {
      s.items[key] = flags;
    }
  }
  seen.clear();
  for (const QAction* a : w.findChildren<QAction*>()) {
    if (a->objectName().isEmpty() || skip.count(a->objectName().toStdString())) continue;
    const std::string key = snapshot_detail::Key(seen, a);
    s.items[key] = "\"" + a->text().toStdString() + "\"" + Flags(a->isEnabled(), a->isVisible()) +
                   (a->isCheckable() ? (a->isChecked() ? " checked" : " unchecked") : "");
  }
  return s;
}

// One line per control that differs ("name: got | fresh"), empty when the
// two agree.
inline std::string Differences(const WindowSnapshot& got, const WindowSnapshot& fresh) {
  std::string out;
  for (const auto& [key, value] : fresh.items) {
    const auto it = got.items.find(key);
    const std::string other = it == got.items.end() ? "(missing)" : it->second;
    if (other != value) out += key + ": " + other + " | " + value + "\n";
  }
  for (const auto& [key, value] : got.items)
    if (!fresh.items.count(key)) out += key + ": " + value + " | (missing)\n";
  return out;
}

// What the window shows of a recording: its snapshot and the pictures of
// the seven panels (plot boxes 1-4, full trace, zoom, spike panel).
struct WindowView {
  WindowSnapshot snapshot;
  std::vector<QImage> panels;
};

// The menu items whose enabled state the task switch sets for the tasks
// that use them, from the task (1..5) in view: the I-V spike-panel items
// outside the I-V task and the MEA spike-area plot outside the spike-train
// and MEA tasks, where neither is shown.
inline std::set<std::string> OtherTasksItems(int task) {
  std::set<std::string> items;
  if (task != 1)
    items.insert({"m_ivdraw1st", "m_ivdraw2nd", "m_ivphaseslopeplot", "m_ivspikelineplot"});
  if (task != 3 && task != 5) items.insert("m_measpikearea");
  return items;
}

inline WindowView TakeView(Tmainform& w, std::set<std::string> skip) {
  // Each menu as it shows when opened: the popups set their items then.
  for (QMenu* m : w.findChildren<QMenu*>()) emit m->aboutToShow();
  QApplication::processEvents();
  skip.merge(OtherTasksItems(w.tab_settings->currentIndex() + 1));
  WindowView v;
  std::vector<const QWidget*> otherPages;
  for (int k = 0; k < w.tab_settings->count(); ++k)
    if (k != w.tab_settings->currentIndex()) otherPages.push_back(w.tab_settings->widget(k));
  v.snapshot = TakeSnapshot(w, skip, otherPages);
  for (int p = 1; p <= kSpikePanel; ++p)
    v.panels.push_back(w.panelFrame(p)->box()->grab().toImage());
  return v;
}

// The panels (1-7) whose pictures differ, as "2 5", empty when none does.
inline std::string PanelsThatDiffer(const WindowView& got, const WindowView& fresh) {
  std::string out;
  for (size_t k = 0; k < got.panels.size() && k < fresh.panels.size(); ++k)
    if (got.panels[k] != fresh.panels[k]) out += (out.empty() ? "" : " ") + std::to_string(k + 1);
  return out;
}

// Window tests that compare what the window shows after the user's actions
// with a fresh start of the program that opens the same recording: the
// fresh start runs after the window under test is gone, with every shared
// store as a new program has it, a program data folder of its own that
// holds copies of the analysis settings files of the window under test (the
// recordings' own files, which a new start reads too) and no settings file.
class FreshStartTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartAfresh();
  }
  void TearDown() override {
    WaitForWorkers();
    WindowTest::TearDown();
  }

  // The shared state a new program starts with.
  static void StartAfresh() {
    WaitForWorkers();
    InitShared();
    shell = ShellState{};
    panels = PanelsState{};
    plots = PlotsState{};
    ResetMEAStore();
    ResetMepscFitState();
    ResetMepscStore();
    ResetIVStore();
    ResetVCStore();
    ResetSpTStore();
    ResetMUAStore();
    nav = NavState{};
    open_state = OpenState{};
    static const ViewState freshView{};
    view = freshView;
    ResetEventStore();
    markers = StimMarkerState{};
    ovnb = OvnbState{};
  }

  // Clicks the settings tab `tab` of `w` and opens `file` through the Open
  // button, whether the recording loads or is refused; waits for the
  // workers the open started.
  void Open(Tmainform& w, int tab, const std::string& file) {
    if (w.tab_settings->currentIndex() != tab) ClickTab(w, tab);
    prompts_.next = Recording(file);
    QTest::mouseClick(w.but_fileopen, Qt::LeftButton);
    WaitForWorkers();
    QApplication::processEvents();
  }

  // What a fresh start shows after opening `file` in `tab`. Call it once
  // the window under test is closed (the shared stores are reset).
  WindowView FreshOpen(int tab, const std::string& file, const std::set<std::string>& skip) {
    namespace fs = std::filesystem;
    const fs::path home = dataHome_ / ("fresh-" + std::to_string(++freshStarts_));
    fs::remove_all(home);
    fs::create_directories(home / "Ovantrellium");
    std::error_code ec;
    for (const char* task : {"Data IV", "Data mEPSC", "Data SpT", "Data VCl", "Data MEA"})
      if (fs::is_directory(dataHome_ / "Ovantrellium" / task, ec))
        fs::copy(dataHome_ / "Ovantrellium" / task, home / "Ovantrellium" / task,
                 fs::copy_options::recursive, ec);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    StartAfresh();
    ScriptedPrompts prompts;
    WindowView v;
    {
      auto w = StartWindow(prompts);
      if (w->tab_settings->currentIndex() != tab) ClickTab(*w, tab);
      prompts.next = Recording(file);
      QTest::mouseClick(w->but_fileopen, Qt::LeftButton);
      WaitForWorkers();
      v = TakeView(*w, skip);
    }
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    StartAfresh();
    return v;
  }

  int freshStarts_ = 0;
};

// FreshStartTest with an empty folder of its own for the recordings a test
// makes (`folder_`, where Recording puts its copies too), the CPU count a
// test sets put back and its workers done at its end.
class MadeRecordingsTest : public FreshStartTest {
 protected:
  void SetUp() override {
    FreshStartTest::SetUp();
    cpus_ = workers.CPUCount;
    folder_ = CopiesFolder();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    WaitForWorkers();
    SetCPUCount(cpus_);
    FreshStartTest::TearDown();
  }

  int32_t cpus_ = 1;
  std::filesystem::path folder_;
};

}  // namespace ovn::apptest

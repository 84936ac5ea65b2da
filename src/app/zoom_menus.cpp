/*
 * Adds items to the mEPSC zoom popup and builds three more popups: correction, I-V and voltage
 * clamp. Each item is tied to a ZoomCommand, and the four correction buttons to CorrButtonClick,
 * all inside Guarded. After each command, and before the zoom, I-V and voltage-clamp popups open,
 * SyncZoomMenus sets check marks, enabled states, the Auto button's text, hint and colour, and the
 * event buttons' visibility. It reads these from CurrentZoomMenuLook and the panels flags. Actions
 * and menus are found later by object name with findChild, so the names in the table must match
 * those used by Sync and ShowPopup.
 */
#include "app/zoom_menus.h"

#include <QAction>
#include <QPlainTextEdit>

#include "app/form_widgets.h"
#include "app/main_window.h"
#include "app/plot_boxes.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "panels/panel_state.h"
#include "shell/shell_state.h"
#include "shell/tasks/task_unit.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace {

// Animation commands go to the plot boxes' AnimateZoom; all others go to ZoomMenuCommand. Both are
// followed by a sync, so check marks follow at once.
void Connect(Tmainform& w, QAction* a, ZoomCommand c) {
  QObject::connect(a, &QAction::triggered, &w, [&w, c] {
    w.Guarded([&w, c] {
      if (IsZoomAnimation(c))
        w.plotBoxes->AnimateZoom(c);
      else
        ZoomMenuCommand(w, c);
      SyncZoomMenus(w);
    });
  });
}

void ConnectButton(Tmainform& w, QPushButton* b, CorrButton which) {
  QObject::connect(b, &QPushButton::clicked, &w, [&w, which] {
    w.Guarded([&w, which] {
      const bool ran = CorrButtonClick(w, which);
      // After Auto the manual-mode item mirrors cfg.ManualMode, which the click may have changed.
      if (which == CorrButton::AutoCorr) w.m_mancorr->setChecked(cfg.ManualMode != 0);
      // Reset turns itself off only if the click actually ran. EnableCorrReset in TracePanels
      // turns it on again when a correction is made.
      if (ran && which == CorrButton::Reset) {
        w.but_correset->setEnabled(false);
        w.ShowNothingRestored(UnitInView().Number());
      }
      SyncZoomMenus(w);
    });
  });
}

// Returns null when no action has that name; every caller skips a null result.
QAction* Find(Tmainform& w, const char* name) {
  return w.findChild<QAction*>(name);
}

}  // namespace

QMenu* ZoomMenu(Tmainform& w, const char* name) {
  return w.findChild<QMenu*>(name);
}

void BuildZoomMenus(Tmainform& w) {
  // popup_zoommepsc: the range-of-interest submenu is there already.
  QMenu* z = w.popup_zoommepsc;
  // The submenu's action is the insertion point: entries with roi go above the submenu, entries
  // with nullptr go at the end.
  QAction* roi = w.m_mepscroi->menuAction();
  // The new menus are children of the window, which owns them; their object names let ZoomMenu and
  // ShowPopup find them.
  auto* corr = new QMenu(&w);
  corr->setObjectName("popup_mepsccorr");
  auto* iv = new QMenu(&w);
  iv->setObjectName("popup_zoomiv");
  auto* vcm = new QMenu(&w);
  vcm->setObjectName("popup_zoomvc");
  struct Entry {
    QMenu* menu;
    const char* name;
    const char* caption;
    ZoomCommand c;
    bool checkable;
    QAction* before;  // in front of the range-of-interest submenu, or at the end
  };
  const Entry entries[] = {
      {z, "m_mepsccursors", "Show cursors", ZoomCommand::ShowCursors, true, roi},
      {z, "m_mepscignore", "Ignore the selected range", ZoomCommand::IgnoreRange, false, roi},
      {z, "m_mepscclearignored", "Clear ignored selections", ZoomCommand::ClearIgnored, false, roi},
      {z, "m_mepscclearroi", "Clear ranges of interest", ZoomCommand::ClearRoi, false, nullptr},
      {z, "m_exartefacts", "Attempt to exclude artefacts", ZoomCommand::ExcludeArtefacts, false,
       nullptr},
      {z, "m_epsctraceexport", "Export trace and events", ZoomCommand::ExportTraceEvents, false,
       nullptr},
      {z, "m_animmepsctrace", "Animate trace sweep", ZoomCommand::AnimateTraceSweep, false,
       nullptr},
      {corr, "m_mepsceventinsert", "Insert a new event", ZoomCommand::InsertEvent, false, nullptr},
      {corr, "m_mepsceventdelete", "Delete this event", ZoomCommand::DeleteEvent, false, nullptr},
      {iv, "m_ivtracesmooth", "Run smoothing", ZoomCommand::IVSmooth, false, nullptr},
      {iv, "m_ivtraceexport", "Export traces", ZoomCommand::IVExportTraces, false, nullptr},
      {iv, "m_exportivspktim", "Export spike times", ZoomCommand::IVExportSpikeTimes, false,
       nullptr},
      {iv, "m_ivautoscale", "Auto rescale Y-axis", ZoomCommand::IVAutoscale, true, nullptr},
      {iv, "m_animivtrace", "Create animation", ZoomCommand::IVAnimate, false, nullptr},
      {vcm, "m_vcshowleak", "Show leakage traces", ZoomCommand::VCShowLeak, true, nullptr},
      {vcm, "m_vcautoscale", "Autoscale Y-axis", ZoomCommand::VCAutoscale, true, nullptr},
      {vcm, "m_vcanimtraces", "Animate traces", ZoomCommand::VCAnimate, false, nullptr},
      {vcm, "m_vcexporttraces", "Export traces", ZoomCommand::VCExportTraces, false, nullptr}};
  for (const Entry& e : entries)
    Connect(w, MenuItem(e.menu, e.name, e.caption, e.checkable, e.before), e.c);

  // The correction popup gets no aboutToShow sync; ShowPopup sets its two items from the click
  // before it opens.
  for (QMenu* m : {z, iv, vcm})
    QObject::connect(m, &QMenu::aboutToShow, &w, [&w] { SyncZoomMenus(w); });
  QObject::connect(w.m_mepscroi, &QMenu::triggered, &w, [&w](QAction* a) {
    // The submenu item's tag is read from its data before the guarded call.
    const int tag = a->data().toInt();
    w.Guarded([&w, tag] {
      RoiItemClick(w, tag);
      SyncZoomMenus(w);
    });
  });
  ConnectButton(w, w.but_delrow, CorrButton::DelRow);
  ConnectButton(w, w.but_eventlist, CorrButton::List);
  ConnectButton(w, w.but_autocorr, CorrButton::AutoCorr);
  ConnectButton(w, w.but_correset, CorrButton::Reset);
  // The first sync gives items and buttons their state before any popup opens or any command runs.
  SyncZoomMenus(w);
}

void SyncZoomMenus(Tmainform& w) {
  const ZoomMenuLook s = CurrentZoomMenuLook();
  auto set = [&w](const char* name, bool enabled) {
    if (QAction* a = Find(w, name)) a->setEnabled(enabled);
  };
  auto check = [&w](const char* name, bool on) {
    if (QAction* a = Find(w, name)) a->setChecked(on);
  };
  check("m_mepsccursors", s.CursorsChecked);
  set("m_mepscignore", s.CursorItemsEnabled);
  // The range-of-interest submenu is enabled together with the cursor-dependent items.
  w.m_mepscroi->setEnabled(s.CursorItemsEnabled);
  set("m_mepscclearignored", s.ClearIgnoredEnabled);
  set("m_mepscclearroi", s.ClearRoiEnabled);
  // Commands that act only in some tasks, or with the animation program
  // found at start-up: disabled elsewhere.
  for (const ZoomMenuLook::ItemUse& item : s.Items)
    if (QAction* a = Find(w, item.name)) a->setEnabled(item.enabled);
  check("m_ivautoscale", panels.IVAutoscale);
  check("m_vcautoscale", panels.VCAutoscale);
  check("m_vcshowleak", panels.VCShowLeak);
  w.but_autocorr->setText(QString::fromStdString(s.AutoCaption));
  w.but_autocorr->setToolTip(QString::fromStdString(s.AutoHint));
  // Only exact opaque red (0xFFFF0000) gives red text; any other colour gives black.
  w.but_autocorr->setStyleSheet(s.AutoColour == 0xFFFF0000 ? "color: red;" : "color: black;");
  // Back and forward always share one visibility.
  w.but_eventback->setVisible(s.EventButtonsVisible);
  w.but_eventfwd->setVisible(s.EventButtonsVisible);
  if (w.plotBoxes) w.plotBoxes->SyncFuncButtons();  // "Auto"/"Corr" changes the zoom panel's
}

}  // namespace ovn

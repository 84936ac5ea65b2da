/*
 * Maps task numbers 1..5 onto the five writers and readers of the analysis settings file and hooks
 * them into opening and leaving a recording. Loading snapshots the shared settings before the
 * task's reader runs, so the ones it changed are shown afterwards; a failed save is reported
 * through the view.
 */
#include "settings/analysis_settings.h"

#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "settings/settings_edits.h"
#include "settings/settings_io.h"

namespace ovn {

SettingsWrite SaveAnalysisSettings(int task) {
  switch (task) {
    case 1:
      return SaveIVSettings();
    case 2:
      return SaveMEPSCSettings();
    case 3:
      return SaveSpTSettings();
    case 4:
      return SaveVCSettings();
    case 5:
      return SaveMEASettings();
    default:
      return SettingsWrite::Unchanged;
  }
}

// The failing file and its reason are taken from settings_paths after the writer returns.
SettingsWrite SaveAnalysisSettings(int task, SettingsView& view) {
  const SettingsWrite w = SaveAnalysisSettings(task);
  if (w == SettingsWrite::Failed)
    ReportSettingsWriteFailure(settings_paths.FailedFile, settings_paths.FailedReason, view);
  return w;
}

namespace {

SettingsFileReport ReadTaskSettings(int task, SettingsView& view) {
  switch (task) {
    case 1:
      return LoadIVSettings(view);
    case 2:
      return LoadMEPSCSettings(view);
    case 3:
      return LoadSpTSettings(view);
    case 4:
      return LoadVCSettings(view);
    case 5:
      return LoadMEASettings(view);
    default:
      // An empty report has outcome Missing, so an unknown task reads as if no file existed.
      return {};
  }
}

}  // namespace

SettingsFileReport LoadAnalysisSettings(int task, SettingsView& view) {
  const SharedSettingsShown before = SharedSettingsNow(view);
  const SettingsFileReport report = ReadTaskSettings(task, view);
  // A file of one page sets what the other page shows too.
  ShowChangedSharedSettings(view, before, task);
  return report;
}

void BeginRecordingSettings(int task, const std::filesystem::path& recording) {
  // Slot 0 is null so task numbers index directly; a task outside 1..5 clears no flag but still
  // sets DataFileDate.
  uint8_t* flags[] = {nullptr,
                      &cfg.IVSettingsChanged,
                      &cfg.MEPSCSettingsChanged,
                      &cfg.SpTSettingsChanged,
                      &cfg.VCSettingsChanged,
                      &cfg.MEASettingsChanged};
  if (task >= 1 && task <= 5) *flags[task] = 0;
  settings_paths.DataFileDate = FileDateText(recording);
}

SettingsWrite LeaveRecordingSettings() {
  if (!rec.DataLoaded || !cfg.SaveSettings) return SettingsWrite::Unchanged;
  return SaveAnalysisSettings(cfg.CurrentTask);
}

}  // namespace ovn

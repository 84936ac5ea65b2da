// The table of task units: the one place that turns the stored task number
// into the unit that knows what the task does.
#include <array>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "panels/spike_panel.h"
#include "shell/sequences.h"
#include "shell/tasks/task_units.h"

namespace ovn {

namespace {

// No task: the stored number names none (a damaged settings file before the
// first switch). Nothing is read, run, shown or written.
class NoTaskUnit final : public TaskUnit {
 public:
  Task Kind() const override { return Task::None; }
  TaskLook Look() const override { return {}; }
  void SwitchTo(ShellView&) const override {}
  void AfterRead(ShellView&, const std::filesystem::path&, bool) const override {}
  void ShowNothingLoaded(ShellView&) const override {}
  bool KeepsPlateView() const override { return false; }
  std::string AcquisitionRerun(ShellView&, bool) const override { return {}; }
  void Run(ShellView&, int) const override {}
  void Reanalyse(ShellView&) const override {}
  bool ClearCorrections() const override { return false; }
  void RerunAfterReset(ShellView&) const override {}
  void FindItems() const override {}
  void FollowFullWindow() const override {}
  void CalcPlotData(bool) const override {}
  bool CalcPlotDataLeftByDrag() const override { return false; }
  void CalcZoomStatistics() const override {}
  bool BoxWaits(int) const override { return false; }
  void UpdateZoomYRange() const override {}
  bool SpikeTimesOnly() const override { return false; }
  bool PlateView() const override { return false; }
  bool CursorsInFullPanel() const override { return false; }
  bool RangesInZoom() const override { return true; }
  bool KeepsBoxOnRangeChange(int) const override { return false; }
  bool Offers(ZoomCommand) const override { return false; }
  SpikePainter SpikePanelPainter() const override {
    return SpikePanelPaints() ? PaintSpikePanel : nullptr;
  }
  std::string SpikePanelTitle() const override { return {}; }
  void ExportTraceAndEvents(ShellView&) const override {}
  void ExcludeArtefacts(ShellView&) const override {}
  AnimationRun AnimateZoom(AnimationHost&, PlotBoxView&, ZoomCommand) const override { return {}; }
  void ManualModeChanged(ShellView&) const override {}
  bool StepsEvents() const override { return false; }
};

}  // namespace

const TaskUnit& UnitOf(Task t) {
  static const NoTaskUnit none;
  switch (t) {
    case Task::IV:
      return IVUnit();
    case Task::MEPSC:
      return MepscUnit();
    case Task::SpT:
      return SpikeTrainUnit();
    case Task::VC:
      return VCUnit();
    case Task::MEA:
      return MEAUnit();
    case Task::None:
      break;
  }
  return none;
}

const TaskUnit& UnitInView() {
  const Task t = TaskFromNumber(cfg.CurrentTask);
  // A plate list in the spike-train task is shown as its multi-unit view.
  if (t == Task::SpT && cfg.MultiUnitMode) return MultiUnitPlateUnit();
  return UnitOf(t);
}

bool TaskShown(Task t) {
  return TaskFromNumber(cfg.CurrentTask) == t;
}

void StoreTaskInView(Task t) {
  cfg.CurrentTask = static_cast<uint8_t>(TaskNumber(t));
}

}  // namespace ovn

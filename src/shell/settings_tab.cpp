/*
 * Routes each control event of the settings tab through a guard check, a lookup of the control's
 * descriptor, a wait for the worker threads and a write into the cfg, mea or ovnb stores. It then
 * picks a follow-up for that control: a runner call, a settings-changed flag or a repaint of the
 * plot boxes that show the affected plot codes. Edits go through the SettingsEdit table and
 * FollowUp, which treats a typed commit and a wheel notch differently. Check boxes are looked up
 * in kSwitches and combos are matched by name. SettingsComboIndex maps stored settings back to
 * 0-based combo items.
 */
#include "shell/settings_tab.h"

#include <initializer_list>

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "settings/global_settings.h"
#include "settings/settings_edits.h"
#include "shell/sequences.h"
#include "shell/task_runners.h"
#include "shell/tasks/task_unit.h"

namespace ovn {

namespace {

// B(x) builds a captureless lambda that converts to the plain function pointer
// SettingsSwitch::setting, so each row reaches its cfg field through a call and stores no address.
#define B(x) [] { return &cfg.x; }

// Each row holds a control name, a settings page, a caption and a setting accessor.
// SettingsCheckChanged finds a box only through this table, so a box that is missing here is
// ignored.
const SettingsSwitch kSwitches[] = {
    {"cb_fitresistdouble", 1, "Double linear fit", B(Fit2Resist)},
    {"cb_fitvsagdouble", 1, "Double linear fit", B(Fit2Vsag)},
    {"cb_spikecountweight", 1, "Weighted counts", B(SpCountWeight)},
    {"cb_spkspline", 1, "AP spline interpol.", B(SpkSpline)},
    {"cb_estimmepscnoise", 2, "Auto estimate", B(MEstimNoiseAllowed)},
    {"cb_mepscsavgol", 2, "Sav-Gol filter", B(MSavGolSmooth)},
    {"cb_mepscbiexp", 2, "Biexp. fitting", B(MBiExponent)},
    {"cb_mipsc", 2, "Outward minis", B(MOutwardCurr)},
    {"cb_ampth", 2, "Enable", B(MAmpTh)},
    {"cb_hpfilter", 2, "HP", B(MFilterHP)},
    {"cb_ieihistparzen", 2, "Parzen", B(MIEIHistParzen)},
    {"cb_amphistparzen", 2, "Parzen", B(MAmpHistParzen)},
    {"cb_isihistparzen", 3, "Parzen", B(ISIHistParzen)},
    {"cb_vcleaksub", 4, "Leak subtract", B(LeakSub)},
    {"cb_vcinward", 4, "Inward currents", B(Inward)},
    {"cb_vccapnorm", 4, "Cap. normalize", B(CapNorm)},
    {"cb_measoftth", 5, "Soft threshold", B(SoftTh)},
};

#undef B

// Item order matters: the handlers store item k as setting k+1 and SettingsComboIndex reverses
// that, so "Hanning" stands for SDFType 2 and "Deviation from baseline" for MAlgorithm 3.
const SettingsCombo kCombos[] = {
    {"combo_mepscalg",
     2,
     "Detection:",
     {"Local min/max analysis", "Triangular template search", "Deviation from baseline"}},
    {"combo_sdftype", 3, "SDF kernel:", {"Gaussian", "Hanning", "Triangular", "Boxcar", "Alpha^3"}},
    {"combo_sptburstalg",
     3,
     "Burst algorithm:",
     {"Intraburst limit", "Min/Max ISI", "ISI ratio (2.5)"}},
    {"combo_leaktype", 4, "Leak subtraction:", {"Average leak steps", "Simple step subtraction"}},
};

bool Loaded() {
  return rec.DataLoaded != 0;
}

// The mEPSC runner; the stores hold an mEPSC recording only in task 2.
void RunMepsc(ShellView& v) {
  if (TaskShown(Task::MEPSC)) RunMEPSCAnalysis(v);
}

// The spike-train or MEA re-run of the SpTrain and MEA edits.
void TaskRerun(ShellView& v, int stage) {
  // Nothing reruns without a recording. The unit in view has its settings marked as changed before
  // its chain runs from `stage`.
  if (!Loaded()) return;
  if (TaskShown(Task::SpT) || TaskShown(Task::MEA)) {
    *SettingsChangedFlag(UnitInView().Number()) = 1;
    UnitInView().Run(v, stage);
  }
}

// Repaints the plot boxes whose plot code for the current task is one of `codes`.
void RepaintBoxesShowing(ShellView& v, std::initializer_list<int> codes) {
  // Boxes 1..4 are scanned, and the break makes a box repaint only once even when several of
  // `codes` match its plot.
  for (int box = 1; box <= 4; ++box) {
    const int code = PlotCode(UnitInView().Number(), box);
    for (int c : codes)
      if (code == c) {
        v.RepaintPanel(box);
        v.UpdatePboxStatus(box);
        break;
      }
  }
}

// Re-smooths with the method the Sav-Gol switch selects, at the same order, then recomputes the y
// range because the smoothed trace's extent can differ.
void SmoothMepscAgain() {
  if (cfg.MSavGolSmooth)
    SmoothMepscTraceSavGol(cfg.MSmoothOrder);
  else
    SmoothMepscTraceMovAvg(cfg.MSmoothOrder);
  CalcMepscYRange();
}

// The follow-up of an edit after a commit (typed) or a notch (wheel).
void FollowUp(ShellView& v, const SettingsEdit& e, bool wheel) {
  // With `wheel` set, several cases skip the rerun when their task is not shown, while a typed
  // commit calls the runner regardless.
  const bool loaded = Loaded();
  switch (e.follow) {
    case EditFollow::IVRun:
      if (!loaded || (wheel && !TaskShown(Task::IV))) return;
      cfg.IVSettingsChanged = 1;
      RunIVAnalysis(v, e.stage, e.redraw);
      return;
    case EditFollow::IVSpikeSlope:
      if (!loaded) return;
      // A notch on the spike-slope edit reruns IV without marking the IV settings as changed; a
      // typed commit marks them.
      if (!wheel) cfg.IVSettingsChanged = 1;
      RunIVAnalysis(v, e.stage, e.redraw);
      return;
    case EditFollow::MepscRun:
    case EditFollow::MepscTimes:
    case EditFollow::MepscSmooth:
      if (!loaded || (wheel && !TaskShown(Task::MEPSC))) return;
      if (TaskShown(Task::MEPSC)) {  // the trace in the stores is an mEPSC trace
        // Detector 3 (deviation from baseline) needs its baseline recomputed after a time setting
        // changes, and only when the scratch buffer is usable.
        if (e.follow == EditFollow::MepscTimes && cfg.MAlgorithm == 3 && MepscScratchUsable())
          CalcMepscBaseline();
        if (e.follow == EditFollow::MepscSmooth) SmoothMepscAgain();
      }
      // On a typed commit the flag is raised even when the mEPSC task is not shown, though
      // RunMepsc then does nothing.
      cfg.MEPSCSettingsChanged = 1;
      RunMepsc(v);
      return;
    case EditFollow::None:
    case EditFollow::Display:
      return;
    case EditFollow::IEIHist:
      RepaintBoxesShowing(v, {kPlotMepscIntervalHist});
      if (loaded) cfg.MEPSCSettingsChanged = 1;
      return;
    case EditFollow::AmpHistMax:
    case EditFollow::AmpHistBin:
      // The area histogram follows the amplitude histogram at five times its value, so an
      // amplitude maximum of 40 gives an area maximum of 200.
      if (e.follow == EditFollow::AmpHistMax)
        cfg.AreaHstMax = 5 * cfg.MAmpHstMax;
      else
        cfg.AreaHstBin = 5 * cfg.MAmpHstBin;
      RepaintBoxesShowing(v, {kPlotMepscAmplitudeHist, kPlotMepscAreaHist});
      if (loaded) cfg.MEPSCSettingsChanged = 1;
      return;
    case EditFollow::AmpThreshold:
      // This case reacts only while the amplitude threshold switch is on.
      if (!cfg.MAmpTh || !loaded) return;
      RunMepsc(v);
      cfg.MEPSCSettingsChanged = 1;
      return;
    case EditFollow::TaskRun:
      TaskRerun(v, e.stage);
      return;
    case EditFollow::MinInterBurst:
      if (wheel && cfg.BAlgorithm != 2) return;
      TaskRerun(v, e.stage);
      return;
    case EditFollow::MEAThreshold:
      // The electrode's stored threshold is written even without a loaded recording, because
      // TaskRerun checks for a recording only afterwards.
      SetElectrodeThreshold(mea.MEAThreshold);
      TaskRerun(v, e.stage);
      return;
  }
}

}  // namespace

// Both functions return spans over the static tables, which live for the whole program.
std::span<const SettingsSwitch> SettingsSwitches() {
  return kSwitches;
}

std::span<const SettingsCombo> SettingsCombos() {
  return kCombos;
}

// The MEA well and electrode are stored 0-based and returned unchanged. A return of -1 makes the
// guard branch of SettingsComboChanged leave the combo as it is.
int SettingsComboIndex(std::string_view combo) {
  if (combo == "combo_mepscalg") return cfg.MAlgorithm - 1;
  if (combo == "combo_sdftype") return cfg.SDFType - 1;
  if (combo == "combo_sptburstalg") return static_cast<int>(cfg.BAlgorithm) - 1;
  if (combo == "combo_leaktype") return cfg.LsubAlg - 1;
  if (combo == "combo_meawell") return ovnb.SelWell;
  if (combo == "combo_meael") return ovnb.SelElectrode;
  return -1;
}

// ---- edits ------------------------------------------------------------------

void ShowSharedSettingEdits(ShellView& v) {
  // The lambda gives SharedEditWrites the text each edit shows now. Each returned pair is written
  // back through SetEditText, which does not raise change handlers.
  const auto shown = [&](const char* edit) { return v.GetEditText(edit); };
  for (const SharedEditText& s : SharedEditWrites(shown, {}, 0, nullptr))
    v.SetEditText(s.edit, s.text);
}

void BringSpikeTrainSettingsIntoRange(ShellView& v) {
  // This snapshot of the edit-backed values taken before clamping lets only the edits whose
  // setting ClampSpTSettings changed be rewritten.
  const std::vector<double> before = EditSettingValues();
  ClampSpTSettings();
  for (const SharedEditText& s : ChangedSettingEditTexts(before)) v.SetEditText(s.edit, s.text);
}

void SettingsEditChanged(ShellView& v, SettingsView& sv, std::string_view edit) {
  // The guard is consumed by exactly one event: this one is dropped and the guard is lowered.
  if (cfg.CodeChangeGuard) {
    cfg.CodeChangeGuard = 0;
    return;
  }
  const SettingsEdit* e = FindSettingsEdit(edit);
  if (!e || e->kind == EditKind::Display) return;
  // Waiting first means no worker is running while the setting is written.
  WaitForWorkers();
  // With another burst algorithm the typed interburst interval is neither
  // committed nor answered: the text stays as typed.
  if (e->follow == EditFollow::MinInterBurst && cfg.BAlgorithm != 2) return;
  bool ok;
  // The typed limits apply here; the wheel uses wheelMin and wheelMax. Both are stored as doubles
  // and narrowed to the edit's type.
  if (e->kind == EditKind::Real)
    ok = CommitFloatEdit(sv, e->name, *e->real(), static_cast<float>(e->typedMin),
                         static_cast<float>(e->typedMax));
  else
    ok = CommitIntEdit(sv, e->name, *e->integer(), static_cast<int32_t>(e->typedMin),
                       static_cast<int32_t>(e->typedMax));
  // The other page's edit of the setting shows the same text, also when a
  // refusal wrote the value in force back.
  ShowSharedSettings(sv, e->name);
  // A refused text never reaches FollowUp.
  if (!ok) {
    // The stored threshold of the electrode is written also after a refusal.
    if (e->follow == EditFollow::MEAThreshold) SetElectrodeThreshold(mea.MEAThreshold);
    return;
  }
  FollowUp(v, *e, false);
}

void FormMouseWheel(ShellView& v, SettingsView& sv, std::string_view focusedEdit, int delta) {
  const SettingsEdit* e = FindSettingsEdit(focusedEdit);
  if (!e || e->kind == EditKind::Display) return;
  WaitForWorkers();
  // Only the sign of delta counts: any positive delta is one step up, and zero or a negative delta
  // is one step down.
  const bool up = delta > 0;
  if (e->kind == EditKind::Real)
    WheelStepFloatEdit(sv, e->name, *e->real(), static_cast<float>(e->wheelMin),
                       static_cast<float>(e->wheelMax), up);
  else
    WheelStepIntEdit(sv, e->name, *e->integer(), static_cast<int32_t>(e->wheelMin),
                     static_cast<int32_t>(e->wheelMax), up);
  ShowSharedSettings(sv, e->name);
  // A new SDF resolution: the spectrum of the zoom window is computed anew,
  // not slid on from the last window.
  if (focusedEdit == "ed_sptsdfdt" || focusedEdit == "ed_measdfdt") view.PrevZoomLastTime = 0;
  FollowUp(v, *e, true);
}

// ---- check boxes --------------------------------------------------------------

void SettingsCheckChanged(ShellView& v, SettingsView& sv, std::string_view box, bool on) {
  if (cfg.CodeChangeGuard) {
    cfg.CodeChangeGuard = 0;
    return;
  }
  const SettingsSwitch* s = nullptr;
  // There is no break, so a duplicated name would select the last row.
  for (const SettingsSwitch& k : kSwitches)
    if (box == k.name) s = &k;
  if (!s) return;
  WaitForWorkers();
  *s->setting() = on ? 1 : 0;
  const bool loaded = Loaded();
  // Only the amplitude-threshold switch and the ISI Parzen box mark the
  // analysis settings as changed.
  if (box == "cb_fitresistdouble" || box == "cb_fitvsagdouble" || box == "cb_spikecountweight" ||
      box == "cb_spkspline") {
    // The IV stage depends on the box: resistance fit 1, sag fit 2, spike count weighting and
    // spline 3. Redraw is off.
    const int stage = box == "cb_fitresistdouble" ? 1 : box == "cb_fitvsagdouble" ? 2 : 3;
    if (loaded) RunIVAnalysis(v, stage, false);
  } else if (box == "cb_estimmepscnoise") {
    // Ticking estimates the noise level again (the edit shows it).
    if (on && loaded && TaskShown(Task::MEPSC) && PrepareMEPSCView(v, false)) RunMepsc(v);
  } else if (box == "cb_mepscsavgol") {
    // The trace is touched only while the mEPSC task is shown, because only then do the stores
    // hold an mEPSC trace.
    if (loaded && TaskShown(Task::MEPSC)) {
      SmoothMepscAgain();
      RunMepsc(v);
    }
  } else if (box == "cb_mepscbiexp") {
    // The biexponential effects and the box titles are updated even without a loaded recording.
    ApplyBiExponentEffects(sv);
    // A box whose plot changed between the decay tau and the biexponential
    // taus shows the title of its new plot.
    SetPlotBoxTitles(v);
    if (loaded) RunMepsc(v);
  } else if (box == "cb_mipsc") {
    if (loaded) RunMepsc(v);
  } else if (box == "cb_ampth") {
    // Unlike the ISI Parzen box, which marks only while a recording is loaded, this switch marks
    // the settings as changed even with nothing loaded.
    cfg.MEPSCSettingsChanged = 1;
    if (loaded) RunMepsc(v);
  } else if (box == "cb_ieihistparzen") {
    RepaintBoxesShowing(v, {kPlotMepscIntervalHist});
  } else if (box == "cb_amphistparzen") {
    RepaintBoxesShowing(v, {kPlotMepscAmplitudeHist, kPlotMepscAreaHist});
  } else if (box == "cb_isihistparzen") {
    if (loaded) cfg.SpTSettingsChanged = 1;
    // The ISI histogram and the return-map density are computed again (only
    // for a single train of the loaded recording) and repainted.
    const TaskUnit& unit = UnitInView();
    const bool shown = PlotCodeShown(unit.Number(), kPlotISIHist, kAllPlotBoxes) ||
                       PlotCodeShown(unit.Number(), kPlotReturnMapDensity, kAllPlotBoxes);
    // A single train means the SpT task outside the plate view, or the MEA task in any case.
    const bool singleTrain = (TaskShown(Task::SpT) && !unit.PlateView()) || TaskShown(Task::MEA);
    if (shown && loaded && singleTrain) CalcSpTPlotData(spt.PlotBoxesVisible, on);
    RepaintBoxesShowing(v, {kPlotISIHist, kPlotReturnMapDensity});
  } else if (box == "cb_measoftth") {
    if (loaded && TaskShown(Task::MEA)) RunMEAAnalysis(v, 3);
  } else if (box == "cb_vcleaksub" || box == "cb_vcinward" || box == "cb_vccapnorm") {
    // Turning leak subtraction on unticks m_vcshowleak. All three VC switches rerun VC from stage
    // 0 with a redraw.
    if (box == "cb_vcleaksub" && on) sv.SetChecked("m_vcshowleak", false);
    if (loaded) RunVCAnalysis(v, 0, true);
  }
  // cb_hpfilter: read by the filter command.
}

// ---- combos --------------------------------------------------------------------

void SettingsComboChanged(ShellView& v, SettingsView& sv, std::string_view combo, int index) {
  // The output-kind and file-type combos are handled before the guard check: they neither consult
  // nor lower CodeChangeGuard, and an out-of-range index is ignored.
  if (combo == "combo_saveres") {
    if (index >= 0 && index <= 2) cfg.SaveRes = static_cast<uint8_t>(index);
    return;
  }
  if (combo == "combo_filters") {
    const int t = UnitInView().Number();
    // SelFilter is indexed by task number 1..kTaskCount and stores item+1.
    if (index >= 0 && t >= 1 && t <= kTaskCount) cfg.SelFilter[t] = index + 1;
    return;
  }
  if (cfg.CodeChangeGuard) {
    // While guarded, a combo that holds a setting is put back to the item its stored value gives.
    // A combo with no setting of its own (-1) keeps its selection.
    const int back = SettingsComboIndex(combo);
    if (back >= 0) sv.SetComboIndex(combo, back);
    cfg.CodeChangeGuard = 0;
    return;
  }
  // An index of -1 (no selection) changes nothing.
  if (index < 0) return;
  WaitForWorkers();
  const bool loaded = Loaded();
  if (combo == "combo_mepscalg") {
    if (index > 2) return;
    cfg.MAlgorithm = static_cast<uint8_t>(index + 1);
    if (cfg.MAlgorithm == 3) {
      if (MepscScratchUsable()) {
        CalcMepscBaseline();
      } else {
        // No room for the baseline trace: back to the first detector, silently.
        cfg.MAlgorithm = 1;
        // If selecting item 0 raises this handler again, it finds the guard up, puts the combo to
        // item 0 and lowers the guard. The guard is lowered here as well either way.
        cfg.CodeChangeGuard = 1;
        sv.SetComboIndex(combo, 0);
        cfg.CodeChangeGuard = 0;
      }
    }
    // The rerun also follows a silent fallback to detector 1.
    if (loaded) {
      cfg.MEPSCSettingsChanged = 1;
      RunMepsc(v);
    }
  } else if (combo == "combo_sdftype" || combo == "combo_sptburstalg") {
    const bool sdf = combo == "combo_sdftype";
    // The SDF kernel accepts items 0..4 and the burst algorithm items 0..2. The SDF chain reruns
    // from stage 2 and the burst chain from stage 1.
    if (index > (sdf ? 4 : 2)) return;
    if (sdf)
      cfg.SDFType = index + 1;
    else
      cfg.BAlgorithm = index + 1;
    if (loaded && TaskShown(Task::SpT)) {
      cfg.SpTSettingsChanged = 1;
      UnitInView().Run(v, sdf ? 2 : 1);
    }
  } else if (combo == "combo_leaktype") {
    if (index > 1) return;
    cfg.LsubAlg = index + 1;
    if (loaded) {
      cfg.VCSettingsChanged = 1;
      RunVCAnalysis(v, 0, true);
    }
  } else if (combo == "combo_meawell") {
    // The well and electrode are stored 0-based, unlike the other settings. Refilling the
    // electrode combo selects electrode 0.
    ovnb.SelWell = index;
    v.FillMeaElectrodeCombo();
    if (loaded && TaskShown(Task::MEA)) RunMEAAnalysis(v, 0);
  } else if (combo == "combo_meael") {
    ovnb.SelElectrode = index;
    if (loaded && TaskShown(Task::MEA)) RunMEAAnalysis(v, 0);
  } else if (combo == "combo_brainarea" || combo == "combo_celltype" ||
             combo == "combo_treatment") {
    // The colour swatches take palette entry item-1, so item 1 is the first palette colour.
    const int item = index + 1;
    if (combo == "combo_brainarea") {
      if (item > kMaxBrainAreas) return;
      cfg.SelBrainArea = item;
      sv.SetSwatchColor("rect_brainarea", tables.PaletteMain[item - 1]);
      // Cell type and treatment are kept per brain area (SelCellType[a], SelTreatment[a]), so a
      // new area refills their combos.
      sv.FillCellTypeCombos();
    } else {
      const int a = cfg.SelBrainArea;
      // Cell type and treatment are set only when the current brain area is valid.
      if (a < 1 || a > kMaxBrainAreas || item > kMaxCellTypes) return;
      if (combo == "combo_celltype") {
        cfg.SelCellType[a] = item;
        sv.SetSwatchColor("rect_celltype", tables.PaletteAlt1[item - 1]);
      } else {
        cfg.SelTreatment[a] = item;
        sv.SetSwatchColor("rect_treatment", tables.PaletteAlt2[item - 1]);
      }
    }
    // The cell type belongs to the recording of the task in view.
    const int shown = UnitInView().Number();
    // Only the task in view keeps its flag raised; the flags of the other tasks among 1..4 are
    // cleared. With task 2 in view the flags become 0, 1, 0, 0. MEA's flag is set on its own.
    for (int t = 1; t <= 4; ++t) *SettingsChangedFlag(t) = shown == t ? 1 : 0;
    if (TaskShown(Task::MEA)) cfg.MEASettingsChanged = 1;
  }
}

}  // namespace ovn

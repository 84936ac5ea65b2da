// A reader of an analysis settings file runs on the state with a view that
// only records; the state it may touch is saved before and put back when
// the file could not be read as an analysis settings file at all.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "settings/analysis_file.h"

namespace ovn::settings_file {

namespace {

// The calls a reader makes on its view, kept until the file proved sound.
// Each call keeps the change guard it was made under, so that the window's
// change handlers see the guard raised as they would have.
class RecordingView final : public SettingsView {
 public:
  explicit RecordingView(SettingsView& window) : window_(window) {}

  void SetEditText(std::string_view edit, const std::string& text) override {
    Keep([e = std::string(edit), text](SettingsView& v) { v.SetEditText(e, text); });
  }
  std::string GetEditText(std::string_view edit) override { return window_.GetEditText(edit); }
  void SetChecked(std::string_view control, bool on) override {
    Keep([c = std::string(control), on](SettingsView& v) { v.SetChecked(c, on); });
  }
  void SetComboIndex(std::string_view combo, int index) override {
    Keep([c = std::string(combo), index](SettingsView& v) { v.SetComboIndex(c, index); });
  }
  void SetEnabled(std::string_view control, bool on) override {
    Keep([c = std::string(control), on](SettingsView& v) { v.SetEnabled(c, on); });
  }
  void SetVisible(std::string_view control, bool on) override {
    Keep([c = std::string(control), on](SettingsView& v) { v.SetVisible(c, on); });
  }
  void SetCaption(std::string_view control, const std::string& text) override {
    Keep([c = std::string(control), text](SettingsView& v) { v.SetCaption(c, text); });
  }
  void SetLabelColor(std::string_view label, uint32_t argb) override {
    Keep([l = std::string(label), argb](SettingsView& v) { v.SetLabelColor(l, argb); });
  }
  void SetSwatchColor(std::string_view swatch, uint32_t argb) override {
    Keep([s = std::string(swatch), argb](SettingsView& v) { v.SetSwatchColor(s, argb); });
  }
  void FillCellTypeCombos() override {
    Keep([](SettingsView& v) { v.FillCellTypeCombos(); });
  }
  void ShowCorrCount(int32_t count) override {
    Keep([count](SettingsView& v) { v.ShowCorrCount(count); });
  }
  void SetIgnoredSectionColors(uint32_t argb) override {
    Keep([argb](SettingsView& v) { v.SetIgnoredSectionColors(argb); });
  }
  void SetPlotAutoscale(int box) override {
    Keep([box](SettingsView& v) { v.SetPlotAutoscale(box); });
  }
  void RecalcTraceYRange() override {
    Keep([](SettingsView& v) { v.RecalcTraceYRange(); });
  }
  void ShowMessage(const std::string& text) override {
    Keep([text](SettingsView& v) { v.ShowMessage(text); });
  }
  bool GetWindowBounds(WindowBounds& out) override { return window_.GetWindowBounds(out); }
  void SetWindowBounds(const WindowBounds& b) override {
    Keep([b](SettingsView& v) { v.SetWindowBounds(b); });
  }

  // The kept calls, in order, on the window.
  void Replay() {
    for (auto& [guard, call] : calls_) {
      cfg.CodeChangeGuard = guard;
      call(window_);
    }
  }

 private:
  void Keep(std::function<void(SettingsView&)> call) {
    calls_.emplace_back(cfg.CodeChangeGuard, std::move(call));
  }
  SettingsView& window_;
  std::vector<std::pair<uint8_t, std::function<void(SettingsView&)>>> calls_;
};

// Byte copies of the arrays a reader may rewrite.
class SavedBytes {
 public:
  void Save(void* at, size_t bytes) {
    if (!at || bytes == 0) return;
    std::vector<unsigned char> copy(bytes);
    std::memcpy(copy.data(), at, bytes);
    saved_.emplace_back(at, std::move(copy));
  }
  template <class T, size_t N>
  void Save(T (&a)[N]) {
    Save(a, sizeof a);
  }
  void Restore() {
    for (auto& [at, copy] : saved_) std::memcpy(at, copy.data(), copy.size());
  }

 private:
  std::vector<std::pair<void*, std::vector<unsigned char>>> saved_;
};

// What the five readers may change: the settings, the plot codes, the marks,
// the channel roles, and the corrections and thresholds of the tasks.
struct SavedState {
  std::unique_ptr<Settings> settings = std::make_unique<Settings>(cfg);
  std::unique_ptr<ViewState> marks = std::make_unique<ViewState>(view);
  SavedBytes bytes;

  SavedState() {
    bytes.Save(tables.PlotCodeTable);
    bytes.Save(rec.VmChannel);
    bytes.Save(rec.ImChannel);
    bytes.Save(&open_state.ChannelMapKnown, sizeof open_state.ChannelMapKnown);
    for (uint8_t* f : {iv.IVCorrVrest, iv.IVCorrVmmax, iv.IVCorrVmend, iv.IVCorrVmADPmax,
                       iv.IVCorrTauOn, iv.IVCorrTauOff, iv.IVCorrCapac, iv.IVCorrSpLat})
      bytes.Save(f, sizeof(IVFlagArray));
    for (float* a : {iv.IVVrest, iv.IVVmMaxT, iv.IVVmMax, iv.IVVmEnd, iv.IVAdpT, iv.IVVmAdpMax,
                     iv.IVTauOn, iv.IVTauOff, iv.IVCapac, iv.IVSpLatency})
      bytes.Save(a, sizeof(IVSweepArray));
    bytes.Save(&iv.IVCorrTotal, sizeof iv.IVCorrTotal);
    bytes.Save(ev.EventCorrPeakPos);
    bytes.Save(ev.EventCorrRefPos);
    bytes.Save(ev.EventCorrEndPos);
    bytes.Save(ev.EventCorrPeakLevel);
    bytes.Save(ev.EventCorrRefLevel);
    bytes.Save(ev.EventCorrEndLevel);
    bytes.Save(&ev.EventCorrCount, sizeof ev.EventCorrCount);
    const VCCorrectionLinks& vc = file_links.vc;
    for (uint8_t* f : vc.flags) bytes.Save(f, (kMaxEpisodes + 1) * sizeof(uint8_t));
    for (float* a : vc.values) bytes.Save(a, (kMaxEpisodes + 1) * sizeof(float));
    bytes.Save(vc.stepCount, sizeof(int32_t));
    bytes.Save(vc.corrTotal, sizeof(int32_t));
    const MEAThresholdLinks& mea = file_links.mea;
    bytes.Save(mea.thresholds1, 64 * sizeof(float));
    bytes.Save(mea.thresholds24, 24 * 16 * sizeof(float));
    bytes.Save(mea.thresholds48, 48 * 16 * sizeof(float));
  }
  void Restore() {
    cfg = *settings;
    view = *marks;
    bytes.Restore();
  }
};

}  // namespace

SettingsFileReport ReadWhole(const char* label, SettingsView& window,
                             SettingsFileReport (*read)(SettingsView&)) {
  SavedState before;
  RecordingView recorded(window);
  SettingsFileReport r = read(recorded);
  cfg.CodeChangeGuard = 0;
  if (r.outcome != SettingsFileOutcome::Damaged) {
    // The window's routines (the refill of the cell-type combos) may reset
    // what the reader chose; the reader's state is the one that holds.
    const auto after = std::make_unique<Settings>(cfg);
    recorded.Replay();
    cfg = *after;
    cfg.CodeChangeGuard = 0;
    if (!r.message.empty()) window.ShowMessage(r.message);
    return r;
  }
  before.Restore();
  cfg.CodeChangeGuard = 0;
  window.SetLabelColor(label, kBlack);
  window.ShowMessage(r.message);
  return r;
}

}  // namespace ovn::settings_file

// A fake of the window the settings files show their values in, and a
// fixture that gives each test its own program data folder and a loaded
// recording of known size.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "readers/open/open_recording.h"
#include "settings/analysis_settings.h"
#include "settings/settings_io.h"
#include "settings/settings_view.h"
#include "support/test_work.h"

namespace ovn::testing {

class FakeSettingsView : public SettingsView {
 public:
  std::map<std::string, std::string, std::less<>> edits;
  std::map<std::string, bool, std::less<>> checks, enabled, visible;
  std::map<std::string, int, std::less<>> combos;
  std::map<std::string, std::string, std::less<>> captions;
  std::map<std::string, uint32_t, std::less<>> labels, swatches;
  std::vector<int> autoscaled;
  std::vector<std::string> messages;
  std::vector<std::string> unguarded;  // controls set without CodeChangeGuard raised
  int corrCount = -1;
  int fillCellTypeCalls = 0;
  int yRangeRecalcs = 0;
  uint32_t ignoreColor = 0;
  bool hasWindow = true;
  WindowBounds bounds{10, 20, 1200, 800};

  void SetEditText(std::string_view e, const std::string& t) override {
    Guarded(e);
    edits[std::string(e)] = t;
  }
  std::string GetEditText(std::string_view e) override {
    const auto it = edits.find(e);
    return it == edits.end() ? std::string() : it->second;
  }
  void SetChecked(std::string_view c, bool on) override {
    if (!c.starts_with("m_")) Guarded(c);
    checks[std::string(c)] = on;
  }
  void SetComboIndex(std::string_view c, int i) override {
    if (c != "combo_saveres") Guarded(c);
    combos[std::string(c)] = i;
  }
  void SetEnabled(std::string_view c, bool on) override { enabled[std::string(c)] = on; }
  void SetVisible(std::string_view c, bool on) override { visible[std::string(c)] = on; }
  void SetCaption(std::string_view c, const std::string& t) override {
    captions[std::string(c)] = t;
  }
  void SetLabelColor(std::string_view l, uint32_t argb) override { labels[std::string(l)] = argb; }
  void SetSwatchColor(std::string_view s, uint32_t argb) override {
    swatches[std::string(s)] = argb;
  }
  void FillCellTypeCombos() override { ++fillCellTypeCalls; }
  void ShowCorrCount(int32_t n) override { corrCount = n; }
  void SetIgnoredSectionColors(uint32_t argb) override { ignoreColor = argb; }
  void SetPlotAutoscale(int box) override { autoscaled.push_back(box); }
  void RecalcTraceYRange() override { ++yRangeRecalcs; }
  void ShowMessage(const std::string& t) override { messages.push_back(t); }
  bool GetWindowBounds(WindowBounds& out) override {
    out = bounds;
    return hasWindow;
  }
  void SetWindowBounds(const WindowBounds& b) override { bounds = b; }

 private:
  // A control's change handler clears the guard; the fake does the same.
  void Guarded(std::string_view c) {
    if (!cfg.CodeChangeGuard) unguarded.emplace_back(c);
    cfg.CodeChangeGuard = 0;
  }
};

// The recording every test has "loaded": 100,000 samples of two channels,
// ten I-V steps, a 24-well plate of 16 electrodes.
inline constexpr int32_t kTestSamples = 100'000;
inline constexpr int32_t kTestSteps = 10;

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    folder_ = std::filesystem::path(OVN_TEST_WORK) / "settings" / name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    settings_paths = SettingsPaths{};
    settings_paths.SettingsFolder = folder_;
    settings_paths.DataFileDate = "2024-03-05 14:07:09";
    SetDefaults();
    SetDefaultColors();
    ResetRecordingStore();
    ResetEventStore();
    ResetIVStore();
    static const ViewState fresh{};
    view = fresh;
    open_state = OpenState{};
    open_state.DataFileName = "cell12.abf";
    ovnb = OvnbState{};
    rec.TraceLength = kTestSamples;
    rec.ChannelCount = 2;
    rec.SampleInterval = 50e-6;
    rec.TraceHasSamples = 1;
    rec.RecordingDuration = 5.0f;
    rec.EpisodeCount = kTestSteps;
    rec.PlateWells = 24;
    ovnb.WellNum = 24;
    ovnb.ElNum = 16;
    ovnb.OvnbSamples = kTestSamples;
    file_links = SettingsFileLinks{};
  }
  void TearDown() override { file_links = SettingsFileLinks{}; }

  std::filesystem::path folder_;
};

// Two ignored sections and one range of interest of type 2, in samples.
inline void SampleMarks() {
  view.IgnoredCount = 2;
  view.IgnoredSections[1] = {1000, 2000};
  view.IgnoredSections[2] = {5000, 5400};
  view.RoiCount = 1;
  view.RoiRanges[1] = {10000, 20000};
  view.RoiTypes[1] = 2;
}

// The marks of SampleMarks, read back.
inline void ExpectSampleMarks() {
  ASSERT_EQ(view.IgnoredCount, 2);
  EXPECT_EQ(view.IgnoredSections[1].start, 1000);
  EXPECT_EQ(view.IgnoredSections[2].end, 5400);
  ASSERT_EQ(view.RoiCount, 1);
  EXPECT_EQ(view.RoiRanges[1].start, 10000);
  EXPECT_EQ(view.RoiRanges[1].end, 20000);
  EXPECT_EQ(view.RoiTypes[1], 2);
}

// One ignored section and one range of interest of `type`, in samples,
// read back as `ignored` and `range`.
inline void ExpectOneMarkOfEachKind(SampleSection ignored, SampleSection range, int type) {
  ASSERT_EQ(view.IgnoredCount, 1);
  EXPECT_EQ(view.IgnoredSections[1].start, ignored.start);
  EXPECT_EQ(view.IgnoredSections[1].end, ignored.end);
  ASSERT_EQ(view.RoiCount, 1);
  EXPECT_EQ(view.RoiRanges[1].start, range.start);
  EXPECT_EQ(view.RoiRanges[1].end, range.end);
  EXPECT_EQ(view.RoiTypes[1], type);
}

// A corrected peak potential of I-V step 3: 12.5 mV at 0.25 s.
inline void CorrectedPeakOfStep3() {
  iv.IVCorrVmmax[3] = 1;
  iv.IVVmMaxT[3] = 0.25f;
  iv.IVVmMax[3] = 12.5f;
}

// The peak of CorrectedPeakOfStep3, read back.
inline void ExpectCorrectedPeakOfStep3() {
  EXPECT_EQ(iv.IVCorrVmmax[3], 1);
  EXPECT_EQ(iv.IVVmMax[3], 12.5f);
}

// A spike-time recording of 60 s in view: its marks are in seconds.
inline void SpikeTimeRecording() {
  rec.TraceHasSamples = 0;
  rec.RecordingDuration = 60.0f;
}

// One ignored section (1.5 to 2.25 s) and one range of interest of type 3
// (10.5 to 40.25 s) of a spike-time recording.
inline void TimeMarks() {
  view.IgnoredCount = 1;
  view.IgnoredTimeSections[1] = {1.5f, 2.25f};
  view.RoiCount = 1;
  view.RoiTimeRanges[1] = {10.5f, 40.25f};
  view.RoiTypes[1] = 3;
}

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::string s;
  ReadWholeFile(p, s);
  return s;
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace ovn::testing

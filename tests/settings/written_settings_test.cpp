// Every settings file the program writes reads back without a fault and
// with the values written, whatever its analyses computed: the noise level
// estimated on a noiseless, a very quiet and a huge trace, the MEA
// thresholds of the same traces, and every edit's setting at its limits.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_chain.h"
#include "settings/global_settings.h"
#include "settings/settings_edits.h"
#include "settings/settings_fixture.h"
#include "settings/settings_io.h"
#include "support/mepsc_synth.h"

namespace ovn::testing {
namespace {

using WrittenSettingsTest = SettingsFolderTest;

constexpr double kDt = 1e-4;
constexpr int32_t kSamples = 30'000;  // 3 s

// Samples level +/- a alternately over the whole trace, whose S.D. is sd.
std::vector<float> AlternatingTrace(double level, double sd) {
  std::vector<float> x(kSamples);
  const double a = sd * std::sqrt(static_cast<double>(kSamples - 1) / kSamples);
  for (int32_t i = 0; i < kSamples; ++i) x[i] = static_cast<float>(level + (i % 2 ? a : -a));
  return x;
}

struct TraceCase {
  const char* name;
  double level, sd;  // pA
};
const TraceCase kTraces[] = {
    {"noiseless", 0, 0},
    {"very quiet (S.D. 0.001 pA)", -20, 0.001},
    {"quiet (S.D. 0.014 pA)", 0, 0.014},
    {"S.D. just below 100 pA", 0, 99.9},
    {"huge", 1e30, 1e29},
};

std::vector<std::string> Faults(const SettingsFileReport& r) {
  return r.faults;
}

// A file written after the analysis of each trace reads back whole: the
// estimated noise level of the mEPSC file and of Ovantrellium.ini, the
// thresholds of the MEA file, and the ranges and corrections stored with them.
TEST_F(WrittenSettingsTest, ComputedValuesReadBackFromEveryFile) {
  for (const TraceCase& t : kTraces) {
    SCOPED_TRACE(t.name);
    SetDefaults();
    mepsctest::WriteCurrent(AlternatingTrace(t.level, t.sd), kDt);
    ASSERT_TRUE(PrepareMEPSCTrace(false));
    const float noise = cfg.MEstimNoise;
    // The automatic estimate lies where a typed value may lie.
    EXPECT_GE(noise, 0.1f);
    EXPECT_LE(noise, 1000.0f);

    // MEA: every electrode's threshold from the same trace, at the largest
    // multiplier.
    cfg.MEASDMultiplier = 100;
    file_links.mea.thresholds24 = &mea.MEAThresholds24[0][0];
    rec.PlateWells = 24;
    float threshold = 0, baseline = 0;
    CalcNoiseThreshold(baseline, threshold);
    for (auto& well : mea.MEAThresholds24)
      for (float& e : well) e = threshold;

    SampleMarks();
    ev.EventCorrCount = 1;
    ev.EventCorrPeakPos[0] = 15000;
    ev.EventCorrRefPos[0] = 14990;
    ev.EventCorrEndPos[0] = 15100;
    ev.EventCorrPeakLevel[0] = rec.ImTrace[15000];
    ev.EventCorrRefLevel[0] = rec.ImTrace[14990];
    ev.EventCorrEndLevel[0] = rec.ImTrace[15100];
    cfg.MEPSCSettingsChanged = 1;
    cfg.MEASettingsChanged = 1;
    ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
    ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
    FakeSettingsView window;
    ASSERT_TRUE(SaveGlobalSettings(window));

    SetDefaults();
    view.IgnoredCount = 0;
    view.RoiCount = 0;
    ev.EventCorrCount = 0;
    std::fill_n(&mea.MEAThresholds24[0][0], 24 * 16, 0.0f);
    LoadGlobalSettings(window);
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    EXPECT_EQ(cfg.MEstimNoise, noise);

    SetDefaults();
    const SettingsFileReport m = LoadMEPSCSettings(window);
    EXPECT_EQ(Faults(m), std::vector<std::string>{});
    EXPECT_EQ(m.outcome, SettingsFileOutcome::Restored);
    EXPECT_EQ(cfg.MEstimNoise, noise);
    // The edit shows the value read with one decimal.
    EXPECT_EQ(window.edits["ed_mepscestimnoise"], FormatSetting(noise, 6, 1));
    ExpectSampleMarks();
    ASSERT_EQ(ev.EventCorrCount, 1);
    EXPECT_EQ(ev.EventCorrPeakLevel[0], rec.ImTrace[15000]);

    const SettingsFileReport a = LoadMEASettings(window);
    EXPECT_EQ(Faults(a), std::vector<std::string>{});
    EXPECT_EQ(mea.MEAThresholds24[23][15], threshold);
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
  }
}

// Settings no file of that kind carries.
bool Named(const SettingsEdit* e, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == e->name) return true;
  return false;
}

// Every real a settings edit holds, at either limit, reads back from the
// files that carry it as it was written.
TEST_F(WrittenSettingsTest, EditSettingsAtTheirLimitsReadBack) {
  for (const bool upper : {false, true}) {
    SCOPED_TRACE(upper ? "upper limits" : "lower limits");
    SetDefaults();
    struct Written {
      const SettingsEdit* edit;
      float value;
    };
    std::vector<Written> written;
    for (const SettingsEdit& e : SettingsEdits()) {
      if (e.kind != EditKind::Real || e.real() == &mea.MEAThreshold) continue;
      const float v = static_cast<float>(upper ? e.typedMax : e.typedMin);
      *e.real() = v;
      written.push_back({&e, v});
    }
    for (int task = 1; task <= 5; ++task) {
      *SettingsChangedFlag(task) = 1;
      ASSERT_EQ(SaveAnalysisSettings(task), SettingsWrite::Written) << task;
    }
    FakeSettingsView window;
    ASSERT_TRUE(SaveGlobalSettings(window));

    SetDefaults();
    LoadGlobalSettings(window);
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    for (const Written& w : written)
      if (!Named(w.edit, {"ed_ampthmin", "ed_ampthmax", "ed_spkthslope", "ed_filterfreq"})) {
        EXPECT_EQ(*w.edit->real(), w.value) << w.edit->name;
      }
    for (int task = 1; task <= 5; ++task) {
      SCOPED_TRACE(task);
      SetDefaults();
      const SettingsFileReport r = LoadAnalysisSettings(task, window);
      EXPECT_EQ(Faults(r), std::vector<std::string>{});
      // The settings of the task's page that its file carries.
      for (const Written& w : written)
        if (w.edit->page == task && !Named(w.edit, {"ed_filterfreq", "ed_spkthslope"})) {
          EXPECT_EQ(*w.edit->real(), w.value) << w.edit->name;
        }
    }
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
  }
}

}  // namespace
}  // namespace ovn::testing

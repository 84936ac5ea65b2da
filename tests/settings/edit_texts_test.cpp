// Every numeric edit of the settings tab shows its value in one format,
// whatever wrote it: the text at start-up, after a typed change, after the
// settings file and after each task's analysis settings file is read. The
// values of a round go through every path; the defaults are the first
// round, values with more decimals than a file keeps the second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "settings/analysis_settings.h"
#include "settings/global_settings.h"
#include "settings/settings_edits.h"
#include "settings/settings_fixture.h"

namespace ovn::testing {
namespace {

using EditTextsTest = SettingsFolderTest;

bool Shown(const SettingsEdit& e) {
  return e.kind != EditKind::Display;
}

// Each setting a little above its lower typed limit, off the grid of the
// files' decimals: 23.563 of 10 .. 1000 (written 23.56), 0.011 of 0.001 ..
// 100.
void OffGridValues() {
  for (const SettingsEdit& e : SettingsEdits()) {
    if (e.kind == EditKind::Real) {
      const double x = e.typedMin + (e.typedMax - e.typedMin) * 0.0137;
      *e.real() = static_cast<float>(std::floor(x * 1000 + 0.5) / 1000);
    } else if (e.kind == EditKind::Integer) {
      *e.integer() = static_cast<int32_t>(e.typedMin) + 1;
    }
  }
}

// Every settings edit that `w` shows holds the text of its value.
void ExpectEditsShowTheirValues(const FakeSettingsView& w, const std::string& path,
                                size_t atLeast) {
  SCOPED_TRACE(path);
  size_t shown = 0;
  for (const SettingsEdit& e : SettingsEdits()) {
    if (!Shown(e)) continue;
    const auto it = w.edits.find(e.name);
    if (it == w.edits.end()) continue;
    ++shown;
    EXPECT_EQ(it->second, EditValueText(e)) << e.name;
  }
  EXPECT_GE(shown, atLeast);
}

TEST_F(EditTextsTest, TheDefaultsShowTheirDisplayFormat) {
  const struct {
    const char* edit;
    const char* text;
  } cases[] = {{"ed_cumspikelimit", "100"},
               {"ed_ivresistlimit", "10.0"},
               {"ed_sptmaxintraburst", "0.500"},
               {"ed_meamaxintraburst", "0.500"},
               {"ed_maxmepscrisetime", "2.00"},
               {"ed_sptsdfdt", "20.0"},
               {"ed_spnumlimit", "8"}};
  for (const auto& c : cases) EXPECT_EQ(EditValueText(c.edit), c.text) << c.edit;
  EXPECT_EQ(EditValueText("ed_leakresist"), "");
  EXPECT_EQ(EditValueText("no_such_edit"), "");
}

TEST_F(EditTextsTest, EveryPathShowsAnEditsValueInItsOneFormat) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "defaults" : "off-grid values");
    SetDefaults();
    if (round == 1) OffGridValues();
    cfg.BAlgorithm = 2;  // the interburst interval is committed only then

    // A typed change: the value in another spelling ("23.5630").
    FakeSettingsView typed;
    for (const SettingsEdit& e : SettingsEdits()) {
      if (e.kind == EditKind::Real) {
        typed.edits[e.name] = TrimLeadingBlanks(FormatFixed(*e.real(), 0, 4));
        EXPECT_TRUE(CommitFloatEdit(typed, e.name, *e.real(), static_cast<float>(e.typedMin),
                                    static_cast<float>(e.typedMax)))
            << e.name;
      } else if (e.kind == EditKind::Integer) {
        typed.edits[e.name] = "0" + std::to_string(*e.integer());
        EXPECT_TRUE(CommitIntEdit(typed, e.name, *e.integer(), static_cast<int32_t>(e.typedMin),
                                  static_cast<int32_t>(e.typedMax)))
            << e.name;
      }
    }
    size_t edits = 0;
    for (const SettingsEdit& e : SettingsEdits()) edits += Shown(e) ? 1 : 0;
    ExpectEditsShowTheirValues(typed, "typed", edits);

    // The settings file written and read back.
    FakeSettingsView before;
    const std::string file = BuildGlobalSettingsText(before);
    FakeSettingsView read;
    ApplyGlobalSettingsText(file, read);
    ExpectEditsShowTheirValues(read, "settings file", 20);
    for (const char* name : {"ed_cumspikelimit", "ed_sptmaxintraburst", "ed_meamaxintraburst",
                             "ed_maxmepscrisetime", "ed_sptsdfw", "ed_measdfw"})
      EXPECT_TRUE(read.edits.contains(name)) << name;

    // Each task's analysis settings file written and read back.
    cfg.IVSettingsChanged = cfg.MEPSCSettingsChanged = cfg.SpTSettingsChanged =
        cfg.MEASettingsChanged = 1;
    ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
    ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
    ASSERT_EQ(SaveSpTSettings(), SettingsWrite::Written);
    ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
    const struct {
      const char* task;
      SettingsFileReport (*load)(SettingsView&);
      size_t edits;
    } files[] = {{"I-V file", LoadIVSettings, 5},
                 {"mEPSC file", LoadMEPSCSettings, 10},
                 {"spike-train file", LoadSpTSettings, 7},
                 {"MEA file", LoadMEASettings, 3}};
    for (const auto& f : files) {
      FakeSettingsView w;
      f.load(w);
      ExpectEditsShowTheirValues(w, f.task, f.edits);
      EXPECT_TRUE(w.unguarded.empty()) << f.task;
    }
  }
}

}  // namespace
}  // namespace ovn::testing

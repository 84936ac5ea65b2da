// Every numeric edit of the settings tab shows its value in the display
// format at start-up and after a typed change; a settings file read shows
// each value with the decimals its file names for that edit (the settings
// file and each task's analysis settings file have their own), so an edit
// can show fewer decimals than its setting holds. The values of a round go
// through every path; the defaults are the first round, values with more
// decimals than a file keeps the second.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "settings/analysis_settings.h"
#include "settings/global_settings.h"
#include "settings/settings_edits.h"
#include "settings/settings_fixture.h"
#include "settings/settings_io.h"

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

// The width and decimals with which a settings file shows a real edit.
struct FileFormat {
  const char* edit;
  int width, decimals;
};
// Ovantrellium.ini: the edits of its I-V, mEPSC and spike-train keys.
const FileFormat kSettingsFileFormats[] = {
    {"ed_ivresistlimit", 6, 1},     {"ed_resistmidpoint", 6, 1},   {"ed_vsagmidpoint", 6, 1},
    {"ed_cumspikelimit", 6, 1},     {"ed_mepscestimnoise", 6, 1},  {"ed_maxmepscrisetime", 6, 1},
    {"ed_maxmepscdecaytime", 6, 1}, {"ed_ieihistmax", 6, 1},       {"ed_ieihistbin", 6, 2},
    {"ed_amphistmax", 6, 1},        {"ed_amphistbin", 6, 2},       {"ed_sptsdfw", 6, 2},
    {"ed_measdfw", 6, 2},           {"ed_sptsdfdt", 5, 1},         {"ed_measdfdt", 5, 1},
    {"ed_sptmaxintraburst", 6, 2},  {"ed_meamaxintraburst", 6, 2}, {"ed_sptmininterburst", 6, 2},
    {"ed_sptmaxisihist", 6, 2},     {"ed_sptbinisihist", 6, 1}};
// The analysis settings files of the tasks.
const FileFormat kIVFileFormats[] = {{"ed_ivresistlimit", 6, 1},
                                     {"ed_resistmidpoint", 6, 1},
                                     {"ed_vsagmidpoint", 6, 1},
                                     {"ed_cumspikelimit", 6, 1}};
const FileFormat kMepscFileFormats[] = {
    {"ed_mepscestimnoise", 6, 1}, {"ed_maxmepscrisetime", 6, 1}, {"ed_maxmepscdecaytime", 6, 1},
    {"ed_ieihistmax", 6, 2},      {"ed_ieihistbin", 6, 1},       {"ed_amphistmax", 6, 1},
    {"ed_amphistbin", 6, 2},      {"ed_ampthmin", 6, 2},         {"ed_ampthmax", 6, 1}};
const FileFormat kSpTFileFormats[] = {{"ed_sptsdfw", 6, 2},          {"ed_sptsdfdt", 5, 1},
                                      {"ed_sptmaxintraburst", 6, 2}, {"ed_sptmininterburst", 6, 2},
                                      {"ed_sptmaxisihist", 6, 2},    {"ed_sptbinisihist", 6, 1}};
const FileFormat kMEAFileFormats[] = {
    {"ed_measdfw", 6, 2}, {"ed_measdfdt", 5, 1}, {"ed_meamaxintraburst", 6, 2}};

// Every settings edit that `w` shows holds the text of its value: a real
// named in `formats` with its width and decimals, every other edit in the
// display format (integers in plain decimal).
void ExpectEditsShowTheirValues(const FakeSettingsView& w, const std::string& path, size_t atLeast,
                                std::span<const FileFormat> formats = {}) {
  SCOPED_TRACE(path);
  size_t shown = 0;
  for (const SettingsEdit& e : SettingsEdits()) {
    if (!Shown(e)) continue;
    const auto it = w.edits.find(e.name);
    if (it == w.edits.end()) continue;
    ++shown;
    std::string expected = EditValueText(e);
    for (const FileFormat& f : formats)
      if (std::string_view(f.edit) == e.name)
        expected = FormatSetting(*e.real(), f.width, f.decimals);
    EXPECT_EQ(it->second, expected) << e.name;
  }
  EXPECT_GE(shown, atLeast);
  for (const FileFormat& f : formats) EXPECT_TRUE(w.edits.contains(f.edit)) << f.edit;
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

TEST_F(EditTextsTest, EveryPathShowsAnEditsValueInItsFormat) {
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
    ExpectEditsShowTheirValues(read, "settings file", 20, kSettingsFileFormats);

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
      std::span<const FileFormat> formats;
    } files[] = {{"I-V file", LoadIVSettings, 5, kIVFileFormats},
                 {"mEPSC file", LoadMEPSCSettings, 10, kMepscFileFormats},
                 {"spike-train file", LoadSpTSettings, 7, kSpTFileFormats},
                 {"MEA file", LoadMEASettings, 3, kMEAFileFormats}};
    for (const auto& f : files) {
      FakeSettingsView w;
      f.load(w);
      ExpectEditsShowTheirValues(w, f.task, f.edits, f.formats);
      EXPECT_TRUE(w.unguarded.empty()) << f.task;
    }
  }
}

}  // namespace
}  // namespace ovn::testing

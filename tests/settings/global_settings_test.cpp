#include "settings/global_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "settings/settings_fixture.h"
#include "support/address_limit.h"
#include "support/custom_filters.h"
#include "support/full_disk.h"

namespace ovn::testing {
namespace {

using GlobalSettingsTest = SettingsFolderTest;

std::filesystem::path IniPath() {
  return settings_paths.SettingsFolder / kSettingsFileName;
}

// One setting of the file: how the test changes it away from its start
// value, and whether the state holds that change.
struct SettingCase {
  const char* key;
  std::function<void()> change;
  std::function<bool()> holds;
};

#define CASE(field, v)                                           \
  SettingCase {                                                  \
#field, [] { cfg.field = v; }, [] { return cfg.field == v; } \
  }

std::vector<SettingCase> EverySetting() {
  return {
      CASE(CurrentTask, 4),
      CASE(SaveSettings, 0),
      CASE(LoadSettings, 0),
      CASE(ShowCellImg, 1),
      CASE(ParamExplain, 1),
      CASE(SaveRes, 2),
      CASE(LoadPbox, 1),
      {"File_1..5",
       [] {
         for (int n = 1; n <= 5; ++n)
           cfg.RecentFiles[n] = std::to_string(n) + "|/data/c" + std::to_string(n) + ".abf";
       },
       [] {
         return cfg.RecentFiles[5] == "5|/data/c5.abf" && cfg.RecentFiles[1] == "1|/data/c1.abf";
       }},
      {"Filter_03_nn",
       [] {
         testing::SetCustomFilters(3, {{"Spike lists", "*.csv"}, {"Zellen ä", "*_ä.txt"}});
       },
       [] {
         return cfg.CustomFilterCount[3] == 2 && cfg.CustomFilterDesc[3][1] == "Zellen ä" &&
                cfg.CustomFilterPattern[3][1] == "*_ä.txt" &&
                cfg.CustomFilterPattern[3][0] == "*.csv";
       }},
      {"SelFilter_tt",
       [] {
         for (int t = 1; t <= 5; ++t) cfg.SelFilter[t] = t == 3 ? 4 : 2;
       },
       [] { return cfg.SelFilter[3] == 4 && cfg.SelFilter[5] == 2; }},
      {"PlotBox_tt_bb",
       [] {
         // Box 1 of the mEPSC task holds 106, which MBiExponent on keeps.
         const int16_t codes[5][4] = {{4, 6, 7, 8},
                                      {106, 103, 104, 109},
                                      {202, 203, 205, 207},
                                      {301, 305, 306, 302},
                                      {210, 211, 212, 213}};
         for (int t = 1; t <= 5; ++t)
           for (int b = 1; b <= 4; ++b) SetPlotCode(t, b, codes[t - 1][b - 1]);
       },
       [] {
         return PlotCode(1, 1) == 4 && PlotCode(2, 1) == 106 && PlotCode(4, 3) == 306 &&
                PlotCode(5, 4) == 213;
       }},
      {"BrainSys/CellType/TreatmGr/AcTreatm",
       [] {
         cfg.BrainAreaCount = 3;
         cfg.BrainAreaNames[2] = "Hippocampus";
         cfg.BrainAreaNames[3] = "Cortex*L5";
         cfg.CellTypeCount[3] = 2;
         cfg.CellTypeNames[3][2] = "Pyramidal";
         cfg.TreatmentCount[2] = 3;
         cfg.TreatmentNames[2][3] = "KO";
         cfg.AcuteTreatCount = 7;
         cfg.AcuteTreatNames[7] = "TTX";
       },
       [] {
         return cfg.BrainAreaCount == 3 && cfg.BrainAreaNames[3] == "Cortex*L5" &&
                cfg.CellTypeCount[3] == 2 && cfg.CellTypeNames[3][2] == "Pyramidal" &&
                cfg.TreatmentCount[2] == 3 && cfg.TreatmentNames[2][3] == "KO" &&
                cfg.AcuteTreatCount == 7 && cfg.AcuteTreatNames[7] == "TTX";
       }},
      CASE(IVResistLimit, 12.5f),
      CASE(IVSpikeVm, 0),
      CASE(IVSpike1stDer, 1),
      CASE(IVSpike2ndDer, 1),
      CASE(IVResistMid, -65.25f),
      CASE(IVVsagMid, -80.5f),
      CASE(IVSpNumLimit, 11),
      CASE(IVCSpikeLimit, 250.75f),
      CASE(Fit2Resist, 1),
      CASE(Fit2Vsag, 1),
      CASE(SpCountWeight, 0),
      CASE(MAlgorithm, 3),
      CASE(MEstimNoise, 7.5f),
      CASE(MMaxRiseTime, 1.25f),
      CASE(MMaxDecayTime, 22.5f),
      CASE(MSmoothOrder, 4),
      CASE(MIEIHstMax, 2.5f),
      CASE(MIEIHstBin, 20.25f),
      CASE(MAmpHstMax, 80.5f),
      CASE(MAmpHstBin, 0.5f),
      CASE(MEstimNoiseAllowed, 0),
      CASE(MOutwardCurr, 1),
      CASE(MBiExponent, 1),
      CASE(MSavGolSmooth, 0),
      CASE(MIEIHistParzen, 1),
      CASE(MAmpHistParzen, 1),
      CASE(Show20Evs, 0),
      CASE(AverageEvs, 1),
      CASE(SDFType, 3),
      CASE(SDFWidth, 0.25f),
      CASE(SDFDt, 12.5f),
      CASE(MaxIntraB, 0.125f),
      CASE(MinInterB, 2.5f),
      CASE(MinSpInB, 4),
      CASE(BAlgorithm, 2),
      CASE(MaxISIH, 2.5f),
      CASE(BinISIH, 5.5f),
      CASE(ISIHistParzen, 1),
      CASE(SoftTh, 0),
  };
}
#undef CASE

TEST_F(GlobalSettingsTest, EverySettingSurvivesSaveAndLoad) {
  const auto cases = EverySetting();
  for (const SettingCase& c : cases) {
    EXPECT_FALSE(c.holds()) << c.key << " already holds the test value at start";
    c.change();
  }
  FakeSettingsView window;
  window.bounds = {33, 44, 1500, 900};
  ASSERT_TRUE(SaveGlobalSettings(window));
  const std::string written = BuildGlobalSettingsText(window);

  SetDefaults();
  SetDefaultColors();
  FakeSettingsView restored;
  LoadGlobalSettings(restored);
  EXPECT_TRUE(restored.messages.empty()) << restored.messages.front();
  for (const SettingCase& c : cases) EXPECT_TRUE(c.holds()) << c.key;
  EXPECT_EQ(restored.bounds.left, 33);
  EXPECT_EQ(restored.bounds.width, 1500);
  EXPECT_EQ(cfg.MFitExpCount, 2);
  EXPECT_TRUE(restored.unguarded.empty()) << restored.unguarded.front();
  EXPECT_EQ(BuildGlobalSettingsText(restored), written);
}

// The whole file as the layout writes it, from the start values, one area
// with a cell type and a treatment group of its own, and the five acute
// treatments: an empty second line, the sections in order, no closing line.
TEST_F(GlobalSettingsTest, WrittenFileIsTheLayoutByteForByte) {
  cfg.BrainAreaCount = 2;
  cfg.BrainAreaNames[2] = "Cortex";
  cfg.CellTypeCount[2] = 2;
  cfg.CellTypeNames[2][2] = "Pyramidal";
  cfg.TreatmentCount[2] = 1;
  cfg.RecentFiles[2] = "1|/data/cell7.abf";
  testing::SetCustomFilters(3, {{"Spike lists", "*.csv"}});
  FakeSettingsView window;
  window.bounds = {10, 20, 1200, 800};
  ASSERT_TRUE(SaveGlobalSettings(window));
  const std::string expected =
      "** Ovantrellium 23.9.01\r\n"
      "\r\n"
      "** Global settings:\r\n"
      "Task=2\r\nSaveSettings=True\r\nLoadSettings=True\r\nShowCellImg=False\r\n"
      "ParamExplain=False\r\nSaveRes=0\r\n"
      "DeskWidth=1200\r\nDeskHeight=800\r\nDeskLeft=10\r\nDeskTop=20\r\n"
      "File_1=\r\nFile_2=1|/data/cell7.abf\r\nFile_3=\r\nFile_4=\r\nFile_5=\r\n"
      "Filter_03_01=Spike lists|*.csv\r\n"
      "SelFilter_01=01\r\nSelFilter_02=01\r\nSelFilter_03=01\r\nSelFilter_04=01\r\n"
      "SelFilter_05=01\r\n"
      "PlotBox_01_01=001\r\nPlotBox_01_02=002\r\nPlotBox_01_03=003\r\nPlotBox_01_04=005\r\n"
      "PlotBox_02_01=101\r\nPlotBox_02_02=102\r\nPlotBox_02_03=105\r\nPlotBox_02_04=108\r\n"
      "PlotBox_03_01=201\r\nPlotBox_03_02=204\r\nPlotBox_03_03=206\r\nPlotBox_03_04=209\r\n"
      "PlotBox_04_01=304\r\nPlotBox_04_02=302\r\nPlotBox_04_03=303\r\nPlotBox_04_04=301\r\n"
      "PlotBox_05_01=201\r\nPlotBox_05_02=206\r\nPlotBox_05_03=204\r\nPlotBox_05_04=201\r\n"
      "LoadPbox=False\r\n"
      "\r\n"
      "** Celltype data:\r\n"
      "BrainSys_01=* Empty *\r\nCellType_01_01=* Empty *\r\nTreatmGr_01_01=* Empty *\r\n"
      "BrainSys_02=Cortex\r\nCellType_02_01=* Empty *\r\nCellType_02_02=Pyramidal\r\n"
      "TreatmGr_02_01=* Empty *\r\n"
      "AcTreatm_01=* Empty *\r\nAcTreatm_02=Control\r\nAcTreatm_03=Drug application\r\n"
      "AcTreatm_04=Washout\r\nAcTreatm_05=Electrical stim.\r\n"
      "\r\n"
      "** I-V parameters:\r\n"
      "IVResistLimit=10.00\r\nIVSpikeVm=True\r\nIVSpike1stDer=False\r\nIVSpike2ndDer=False\r\n"
      "IVResistMid=-70.00\r\nIVVsagMid=-70.00\r\nIVSpNumLimit=8\r\nIVCSpikeLimit=100.00\r\n"
      "Fit2Resist=False\r\nFit2Vsag=False\r\nSpCountWeight=True\r\n"
      "\r\n"
      "** mEPSC parameters:\r\n"
      "MAlgorithm=1\r\nMEstimNoise=10.00\r\nMMaxRiseTime=2.00\r\nMMaxDecayTime=15.00\r\n"
      "MSmoothOrder=0\r\nMIEIHstMax=1.00\r\nMIEIHstBin=10.00\r\nMAmpHstMax=100.00\r\n"
      "MAmpHstBin=1.00\r\nMEstimNoiseAllowed=True\r\nMOutwardCurr=False\r\n"
      "MBiExponent=False\r\nMSavGolSmooth=True\r\nMIEIHistParzen=False\r\n"
      "MAmpHistParzen=False\r\nShow20Evs=True\r\nAverageEvs=False\r\n"
      "\r\n"
      "** SPT parameters:\r\n"
      "SDFType=1\r\nSDFWidth=1.000\r\nSDFDt=20.0\r\nMaxIntraB=0.500\r\nMinInterB=1.000\r\n"
      "MinSpInB=2\r\nBAlgorithm=1\r\nMaxISIH=1.000\r\nBinISIH=10.00\r\nISIHistParzen=False\r\n"
      "\r\n"
      "** MEA parameters:\r\n"
      "SoftTh=True\r\n";
  EXPECT_EQ(ReadBytes(IniPath()), expected);
}

// 33 filters of task 2, one more than a task holds.
static std::vector<std::string> ThirtyThreeFilters() {
  std::vector<std::string> lines;
  for (int k = 1; k <= kCustomFilters + 1; ++k) {
    const std::string n = std::to_string(k);
    lines.push_back("Filter_02_" + std::string(k < 10 ? "0" : "") + n + "=F" + n + "|*.f" + n);
  }
  return lines;
}

// Each file holds the header line and the listed lines; `expect` makes the
// change the lines should make to the start state, and nothing else may change.
struct MalformedCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void()> expect;
};

TEST_F(GlobalSettingsTest, MalformedLinesFollowTheRulesAndChangeNothingElse) {
  const std::vector<MalformedCase> cases = {
      {"unknown keys", {"Colour=Blue", "NoSuchKey=1", "garbage line", "=5"}, [] {}},
      {"only one key present", {"IVSpNumLimit=12"}, [] { cfg.IVSpNumLimit = 12; }},
      {"lower-case true is false",
       {"SaveSettings=true", "ShowCellImg=true"},
       [] { cfg.SaveSettings = 0; }},
      {"empty boolean is false", {"LoadSettings="}, [] { cfg.LoadSettings = 0; }},
      {"real with a comma", {"IVResistLimit=12,5"}, [] {}},
      {"empty real", {"MEstimNoise="}, [] {}},
      {"real with more decimals", {"IVResistLimit=12.345"}, [] { cfg.IVResistLimit = 12.345f; }},
      {"empty integer", {"IVSpNumLimit="}, [] {}},
      {"MAlgorithm out of range", {"MAlgorithm=3", "MAlgorithm=5"}, [] { cfg.MAlgorithm = 1; }},
      {"empty MAlgorithm", {"MAlgorithm=2", "MAlgorithm="}, [] { cfg.MAlgorithm = 1; }},
      {"Task 0", {"Task=0"}, [] { cfg.CurrentTask = 1; }},
      {"Task 7", {"Task=7"}, [] { cfg.CurrentTask = 1; }},
      {"Task 9", {"Task=9"}, [] { cfg.CurrentTask = 1; }},
      {"Task not a number", {"Task=x"}, [] {}},
      {"section line", {"*IVSpNumLimit=3", "** I-V parameters:"}, [] {}},
      {"plot code 0", {"PlotBox_01_01=0"}, [] {}},
      {"plot code of mEPSC box 3", {"PlotBox_02_03=106"}, [] { SetPlotCode(2, 3, 106); }},
      {"filter entry digits do not matter",
       {"Filter_01_07=Mine|*.xyz"},
       [] {
         testing::SetCustomFilters(1, {{"Mine", "*.xyz"}});
       }},
      {"filters with one character or none after the bar",
       {"Filter_01_01=Mine|x", "Filter_01_02=Bare|"},
       [] {
         testing::SetCustomFilters(1, {{"Mine", "x"}, {"Bare", ""}});
       }},
      {"filter split at its first bar",
       {"Filter_01_01=Both|*.abf|x", "Filter_01_02=Axon | binary|*.abf"},
       [] {
         testing::SetCustomFilters(1, {{"Both", "*.abf|x"}, {"Axon ", " binary|*.abf"}});
       }},
      {"filter without its bar", {"Filter_01_01=Mine*.xyz"}, [] {}},
      {"filter of task 9", {"Filter_09_01=Mine|*.xyz"}, [] {}},
      {"filter entry not a number", {"Filter_01_x1=Mine|*.xyz"}, [] {}},
      {"33 filters of one task", ThirtyThreeFilters(),
       [] {
         cfg.CustomFilterCount[2] = kCustomFilters;
         for (int k = 0; k < kCustomFilters; ++k) {
           cfg.CustomFilterDesc[2][k] = "F" + std::to_string(k + 1);
           cfg.CustomFilterPattern[2][k] = "*.f" + std::to_string(k + 1);
         }
       }},
      {"selected filter of task 7 and of no task", {"SelFilter_07=01", "SelFilter_0x=01"}, [] {}},
      {"plot box of task 6, slot 5 and slot 9",
       {"PlotBox_06_01=001", "PlotBox_01_05=003", "PlotBox_01_09=003", "PlotBox_01_0x=003"},
       [] { SetPlotCode(1, 5, 3); }},
      {"list indexes beyond the lists",
       {"BrainSys_65=Far", "BrainSys_a1=Odd", "CellType_01_33=Many", "TreatmGr_70_01=Far",
        "AcTreatm_65=Far"},
       [] {}},
      {"list entries a later line drops",
       {"BrainSys_02=B", "CellType_03_01=Lone", "BrainSys_01=A", "AcTreatm_01=First",
        "AcTreatm_01=Second", "TreatmGr_01_02=T2", "TreatmGr_01_01=T1", "File_6=1|/data/x.abf"},
       [] {
         cfg.BrainAreaNames[1] = "A";
         cfg.AcuteTreatCount = 1;
         cfg.AcuteTreatNames[1] = "Second";
         cfg.TreatmentNames[1][1] = "T1";
       }},
      {"recent files are kept as written",
       {"File_1=2|/data/a.abf", "File_2=", "File_3=garbage..", "File_4=9|/data/x.asc", "File_5=3|"},
       [] {
         cfg.RecentFiles[1] = "2|/data/a.abf";
         cfg.RecentFiles[3] = "garbage..";
         cfg.RecentFiles[4] = "9|/data/x.asc";
         cfg.RecentFiles[5] = "3|";
       }},
      {"bi-exponent swaps box 3",
       {"PlotBox_02_03=105", "MBiExponent=True"},
       [] {
         cfg.MBiExponent = 1;
         cfg.MFitExpCount = 2;
         SetPlotCode(2, 3, 106);
       }},
      {"Parzen and soft threshold",
       {"ISIHistParzen=True", "SoftTh=False"},
       [] {
         cfg.ISIHistParzen = 1;
         cfg.SoftTh = 0;
       }},
      {"SDFType out of range", {"SDFType=9", "BAlgorithm=0", "SaveRes=3"}, [] {}},
      {"colour lines are no settings", {"TraceColorIV=FF000000", "AxisColor=FF00FF00"}, [] {}},
      {"bin width and step taken as read, words passed over",
       {"SDFDt=-5", "SDFWidth=abc", "MIEIHstBin=0", "DeskWidth=wide", "SelFilter_02=99"},
       [] {
         cfg.SDFDt = -5.0f;
         cfg.MIEIHstBin = 0.0f;
       }},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetDefaults();
    SetDefaultColors();
    c.expect();
    FakeSettingsView reference;
    const std::string expected = BuildGlobalSettingsText(reference);

    SetDefaults();
    SetDefaultColors();
    std::string file = "** Ovantrellium 22.1.00\r\n";
    for (const std::string& l : c.lines) file += l + "\r\n";
    FakeSettingsView window;
    ApplyGlobalSettingsText(file, window);
    EXPECT_EQ(BuildGlobalSettingsText(window), expected);
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }
}

TEST_F(GlobalSettingsTest, ControlsShowTheValuesRead) {
  FakeSettingsView w;
  ApplyGlobalSettingsText(
      "** Ovantrellium 23.9.01\r\nIVResistLimit=12.345\r\nMAlgorithm=5\r\nDeskWidth=120\r\n"
      "DeskLeft=-30\r\nFile_2=1|/home/lab/cell7.abf\r\nFile_3=\r\nSDFWidth=0.0125\r\n"
      "SaveRes=2\r\nISIHistParzen=True\r\nSoftTh=False\r\nShowCellImg=True\r\n"
      "PlotBox_02_02=105\r\nMBiExponent=True\r\n",
      w);
  EXPECT_EQ(w.edits["ed_ivresistlimit"], "12.3");
  EXPECT_EQ(w.combos["combo_mepscalg"], 0);
  EXPECT_EQ(w.bounds.width, 400);
  EXPECT_EQ(w.bounds.left, 0);
  EXPECT_EQ(w.bounds.height, 800);  // not in the file: the window keeps its own
  EXPECT_TRUE(w.visible["m_open2"]);
  EXPECT_EQ(w.captions["m_open2"], "&2 cell7.abf");
  EXPECT_FALSE(w.visible.contains("m_open3"));
  // The setting keeps 0.0125; both edits show it with two decimals.
  EXPECT_EQ(cfg.SDFWidth, 0.0125f);
  EXPECT_EQ(w.edits["ed_sptsdfw"], "0.01");
  EXPECT_EQ(w.edits["ed_measdfw"], "0.01");
  EXPECT_EQ(w.combos["combo_saveres"], 2);
  EXPECT_TRUE(w.checks["cb_isihistparzen"]);
  EXPECT_FALSE(w.checks["cb_measoftth"]);
  EXPECT_TRUE(w.visible["img_cell"]);
  EXPECT_FALSE(w.visible["lab_celltypesettings"]);
  EXPECT_EQ(PlotCode(2, 2), 106);
  EXPECT_EQ(PlotCode(2, 3), 106);  // box 3 starts with 105 too
  EXPECT_EQ(w.autoscaled, (std::vector<int>{2, 3}));
  EXPECT_TRUE(w.enabled["m_mepscbiexptau1"]);
  EXPECT_FALSE(w.enabled["m_mepscdecaytau"]);
  EXPECT_TRUE(w.unguarded.empty()) << w.unguarded.front();

  // Written back with the decimals of the file: 0.0125 comes back as 0.013.
  const std::string text = BuildGlobalSettingsText(w);
  EXPECT_NE(text.find("\r\nSDFWidth=0.013\r\n"), std::string::npos);
}

TEST_F(GlobalSettingsTest, FileWithAnotherFirstLineIsNotRead) {
  FakeSettingsView w;
  ApplyGlobalSettingsText("** Ovantrelliu 23.9.01\r\nIVSpNumLimit=12\r\n", w);
  EXPECT_EQ(cfg.IVSpNumLimit, 8);
  ApplyGlobalSettingsText("", w);
  EXPECT_EQ(cfg.IVSpNumLimit, 8);
  LoadGlobalSettings(w);  // no file at all
  EXPECT_EQ(cfg.CurrentTask, 2);
}

TEST_F(GlobalSettingsTest, Latin1FileFromAnAnsiCodePageLoads) {
  // "Zellkörper" and "Behandlung µ" written one byte per character.
  const std::string file =
      "** Ovantrellium 23.9.01\r\nBrainSys_01=Zellk\xF6rper\r\nAcTreatm_01=Behandlung \xB5\r\n";
  FakeSettingsView w;
  ApplyGlobalSettingsText(file, w);
  EXPECT_EQ(cfg.BrainAreaNames[1], "Zellk\xC3\xB6rper");
  EXPECT_EQ(cfg.AcuteTreatNames[1], "Behandlung \xC2\xB5");
  EXPECT_EQ(cfg.AcuteTreatCount, 1);
}

// fault: an editor that saves "UTF-8 with BOM" put three bytes before the
// first line; the file was taken for no settings file, and the close wrote
// the start values over the recent files, the filters and the cell-type
// lists. The mark is skipped: every line applies, and the close writes the
// file back as it was (without the mark).
TEST_F(GlobalSettingsTest, FileStartingWithAByteOrderMarkIsRead) {
  cfg.RecentFiles[1] = "1|/data/cell7.abf";
  testing::SetCustomFilters(1, {{"Spike lists", "*.csv"}});
  cfg.BrainAreaCount = 2;
  cfg.BrainAreaNames[2] = "Zellk\xC3\xB6rper";
  cfg.IVSpNumLimit = 12;
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string written = ReadBytes(IniPath());
  WriteBytes(IniPath(), "\xEF\xBB\xBF" + written);

  SetDefaults();
  FakeSettingsView w;
  LoadGlobalSettings(w);
  EXPECT_EQ(cfg.RecentFiles[1], "1|/data/cell7.abf");
  EXPECT_EQ(cfg.CustomFilterCount[1], 1);
  EXPECT_EQ(cfg.CustomFilterPattern[1][0], "*.csv");
  EXPECT_EQ(cfg.BrainAreaCount, 2);
  EXPECT_EQ(cfg.BrainAreaNames[2], "Zellk\xC3\xB6rper");
  EXPECT_EQ(cfg.IVSpNumLimit, 12);
  EXPECT_TRUE(w.messages.empty());
  ASSERT_TRUE(SaveGlobalSettings(w));
  EXPECT_EQ(ReadBytes(IniPath()), written);
}

// fault: a pattern needed two characters after the "|": the filter dialog
// takes "All" with "*", the close wrote Filter_02_01=All|*, and the next
// start passed the line over; the filter was gone, every later one moved up
// a place and the saved selection named another. Every filter the dialog
// accepts comes back, in its place, and so does one with an empty text that
// a file edited by hand holds.
TEST_F(GlobalSettingsTest, EveryFilterTheDialogAcceptsComesBackAfterARestart) {
  const struct {
    std::string desc, pattern;
  } filters[] = {
      {"All", "*"}, {"Spike lists", "*.csv"}, {"Unnamed", ""}, {"", "*.x"}, {"Cells", "*cell*"}};
  cfg.CustomFilterCount[2] = 5;
  for (size_t k = 0; k < 5; ++k) {
    cfg.CustomFilterDesc[2][k] = filters[k].desc;
    cfg.CustomFilterPattern[2][k] = filters[k].pattern;
  }
  cfg.SelFilter[2] = 7;  // "Cells", after the two built-in filters
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string written = ReadBytes(IniPath());
  EXPECT_NE(written.find("\r\nFilter_02_01=All|*\r\nFilter_02_02=Spike lists|*.csv\r\n"
                         "Filter_02_03=Unnamed|\r\nFilter_02_04=|*.x\r\n"
                         "Filter_02_05=Cells|*cell*\r\n"),
            std::string::npos);

  SetDefaults();
  FakeSettingsView w;
  LoadGlobalSettings(w);
  ASSERT_EQ(cfg.CustomFilterCount[2], 5);
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(cfg.CustomFilterDesc[2][k], filters[k].desc);
    EXPECT_EQ(cfg.CustomFilterPattern[2][k], filters[k].pattern);
  }
  EXPECT_EQ(cfg.SelFilter[2], 7);
  ASSERT_TRUE(SaveGlobalSettings(w));
  EXPECT_EQ(ReadBytes(IniPath()), written);
}

// fault: one byte that is not UTF-8 (a recording whose name is not UTF-8,
// in the recent files) made the reader take the whole file for Latin-1: at
// the next start "/data/Müller/cell.abf" came back as "/data/MÃ¼ller/cell.abf"
// and the brain area "Müller area" as "MÃ¼ller area"; the recent file named
// "rec \xff.abf" came back as "rec ÿ.abf", a file that does not exist. Every
// entry comes back as written, and the file is written back byte for byte.
TEST_F(GlobalSettingsTest, EveryEntryComesBackAsWrittenBesideANameThatIsNotUtf8) {
  cfg.RecentFiles[1] = "2|/data/M\xC3\xBCller/cell.abf";
  cfg.RecentFiles[2] = "2|/data/rec \xFF.abf";
  cfg.BrainAreaCount = 2;
  cfg.BrainAreaNames[2] = "M\xC3\xBCller area";
  cfg.AcuteTreatNames[2] =
      "Stra\xC3\x9F"
      "e";
  testing::SetCustomFilters(2, {{"Zellen \xC3\xA4", "*_\xC3\xA4.abf"}});
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string written = ReadBytes(IniPath());

  SetDefaults();
  FakeSettingsView w;
  LoadGlobalSettings(w);
  EXPECT_EQ(cfg.RecentFiles[1], "2|/data/M\xC3\xBCller/cell.abf");
  EXPECT_EQ(cfg.RecentFiles[2], "2|/data/rec \xFF.abf");
  EXPECT_EQ(cfg.BrainAreaNames[2], "M\xC3\xBCller area");
  EXPECT_EQ(cfg.AcuteTreatNames[2],
            "Stra\xC3\x9F"
            "e");
  EXPECT_EQ(cfg.CustomFilterDesc[2][0], "Zellen \xC3\xA4");
  EXPECT_EQ(cfg.CustomFilterPattern[2][0], "*_\xC3\xA4.abf");
  EXPECT_EQ(w.captions["m_open2"], "&2 rec \xFF.abf");
  ASSERT_TRUE(SaveGlobalSettings(w));
  EXPECT_EQ(ReadBytes(IniPath()), written);
}

// Names typed with characters beyond the 256 of one byte (Greek, Cyrillic,
// Chinese, a dash) come back after a restart as they were typed, and a
// recent file in a folder so named still names the file. Stored one byte a
// character (the low 8 bits of each), "α-Motoneuron" came back as
// "±-Motoneuron", "海马" as "wl", and the recent file as
// ".../wl Ω/cell.abf", a folder that does not exist.
TEST_F(GlobalSettingsTest, NamesBeyondOneByteACharacterComeBackAfterARestart) {
  const std::filesystem::path folder = folder_ / "\xE6\xB5\xB7\xE9\xA9\xAC \xCE\xA9";  // "海马 Ω"
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "cell.abf") << "x"; }
  const std::string recent = "1|" + (folder / "cell.abf").string();
  const std::string area =
      "R\xC3\xBC"
      "ckenmark \xE2\x80\x93 Vorderhorn";          // "Rückenmark – Vorderhorn"
  const std::string cell = "\xCE\xB1-Motoneuron";  // "α-Motoneuron"
  const std::string treatment = "\xD0\x9A\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBC\xD0\xB8\xD0\xBD";
  const std::string acute = "\xE6\xB5\xB7\xE9\xA9\xAC";  // "海马"
  const std::string filter = "Zellen \xE2\x80\x93 Serie";
  cfg.RecentFiles[1] = recent;
  cfg.BrainAreaCount = 2;
  cfg.BrainAreaNames[2] = area;
  cfg.CellTypeCount[2] = 2;
  cfg.CellTypeNames[2][2] = cell;
  cfg.TreatmentCount[2] = 2;
  cfg.TreatmentNames[2][2] = treatment;
  cfg.AcuteTreatCount = 2;
  cfg.AcuteTreatNames[2] = acute;
  testing::SetCustomFilters(1, {{filter, "*\xCE\xB1*.abf"}});
  FakeSettingsView closing;
  ASSERT_TRUE(SaveGlobalSettings(closing));

  SetDefaults();
  FakeSettingsView starting;
  LoadGlobalSettings(starting);
  EXPECT_EQ(cfg.RecentFiles[1], recent);
  EXPECT_TRUE(std::filesystem::exists(cfg.RecentFiles[1].substr(2))) << cfg.RecentFiles[1];
  EXPECT_EQ(starting.captions["m_open1"], "&1 cell.abf");
  EXPECT_EQ(cfg.BrainAreaNames[2], area);
  EXPECT_EQ(cfg.CellTypeNames[2][2], cell);
  EXPECT_EQ(cfg.TreatmentNames[2][2], treatment);
  EXPECT_EQ(cfg.AcuteTreatNames[2], acute);
  EXPECT_EQ(cfg.CustomFilterDesc[1][0], filter);
  EXPECT_EQ(cfg.CustomFilterPattern[1][0], "*\xCE\xB1*.abf");
}

// The close writes the window's place and size as they stand (a maximised
// window stands at -1, -1 on some desktops); the next start puts the window
// at left and top 0 at least, 400 wide and 300 high at least.
TEST_F(GlobalSettingsTest, TheWindowsPlaceIsWrittenAsItStandsAndTheNextStartKeepsItOnScreen) {
  const struct {
    WindowBounds closed;
    const char* lines;
    WindowBounds started;
  } cases[] = {
      {{-1, -1, 1922, 1053},
       "DeskWidth=1922\r\nDeskHeight=1053\r\nDeskLeft=-1\r\nDeskTop=-1\r\n",
       {0, 0, 1922, 1053}},
      {{40, 50, 320, 200},
       "DeskWidth=320\r\nDeskHeight=200\r\nDeskLeft=40\r\nDeskTop=50\r\n",
       {40, 50, 400, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    SetDefaults();
    FakeSettingsView closing;
    closing.bounds = c.closed;
    ASSERT_TRUE(SaveGlobalSettings(closing));
    const std::string written = ReadBytes(IniPath());
    EXPECT_NE(written.find(std::string("\r\n") + c.lines), std::string::npos) << written;

    SetDefaults();
    FakeSettingsView next;
    LoadGlobalSettings(next);
    EXPECT_EQ(next.bounds.left, c.started.left);
    EXPECT_EQ(next.bounds.top, c.started.top);
    EXPECT_EQ(next.bounds.width, c.started.width);
    EXPECT_EQ(next.bounds.height, c.started.height);
  }
}

TEST_F(GlobalSettingsTest, ListNamesAreCutTo255Characters) {
  std::string umlauts;
  for (int k = 0; k < 300; ++k) umlauts += "\xC3\xA4";  // 300 x "ä"
  FakeSettingsView w;
  ApplyGlobalSettingsText("** Ovantrellium 23.9.01\r\nAcTreatm_02=" + std::string(300, 'x') +
                              "\r\nBrainSys_01=" + umlauts + "\r\n",
                          w);
  EXPECT_EQ(cfg.AcuteTreatNames[2], std::string(255, 'x'));
  EXPECT_EQ(cfg.BrainAreaNames[1], umlauts.substr(0, 2 * 255));
}

// ---- values outside their edits, files cut short -------------------------------------------

// Values are taken as read, beyond the limits of the settings edits too;
// only a value an analysis cannot run with (not finite, a bin width or a
// density step of 0 or less) is passed over.
TEST_F(GlobalSettingsTest, ValuesAreTakenAsReadUnlessAnAnalysisCannotRunWithThem) {
  const struct {
    const char* line;
    std::function<bool()> holds;
  } cases[] = {
      {"SDFWidth=1e38", [] { return cfg.SDFWidth == 1e38f; }},
      {"SDFWidth=0.005", [] { return cfg.SDFWidth == 0.005f; }},
      // Words are no numbers: passed over.
      {"SDFWidth=inf", [] { return cfg.SDFWidth == 1.0f; }},
      {"SDFWidth=nan", [] { return cfg.SDFWidth == 1.0f; }},
      // A number beyond a float is infinite; bin widths and steps of 0 or
      // less give empty histograms, the density its start step.
      {"SDFWidth=1e39", [] { return std::isinf(cfg.SDFWidth); }},
      {"MIEIHstBin=0", [] { return cfg.MIEIHstBin == 0.0f; }},
      {"MIEIHstBin=-10.00", [] { return cfg.MIEIHstBin == -10.0f; }},
      {"MIEIHstBin=0.20", [] { return cfg.MIEIHstBin == 0.2f; }},
      {"MAmpHstBin=0.00", [] { return cfg.MAmpHstBin == 0.0f; }},
      {"SDFDt=0.0", [] { return cfg.SDFDt == 0.0f; }},
      {"BinISIH=-5.00", [] { return cfg.BinISIH == -5.0f; }},
      {"IVResistLimit=-5.00", [] { return cfg.IVResistLimit == -5.0f; }},
      {"IVResistMid=70.00", [] { return cfg.IVResistMid == 70.0f; }},
      {"MMaxRiseTime=500.00", [] { return cfg.MMaxRiseTime == 500.0f; }},
      {"IVSpNumLimit=-2", [] { return cfg.IVSpNumLimit == -2; }},
      {"IVSpNumLimit=201", [] { return cfg.IVSpNumLimit == 201; }},
      {"MSmoothOrder=10", [] { return cfg.MSmoothOrder == 10; }},
      {"MinSpInB=60", [] { return cfg.MinSpInB == 60; }},
      {"MaxIntraB=0.000", [] { return cfg.MaxIntraB == 0.0f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetDefaults();
    FakeSettingsView w;
    ApplyGlobalSettingsText(std::string("** Ovantrellium 23.9.01\r\n") + c.line + "\r\n", w);
    EXPECT_TRUE(c.holds());
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }
}

// Runs `act` under a file-size limit of 100 bytes, which makes writes fail
// part way, as a full disk does.
void OnAFullDisk(const std::function<void()>& act) {
  testing::OnAFullDisk(100, act);
}

// fault: a whole file whose last line had no line end lost that line
// (SoftTh=False was applied as True), and a file without a SoftTh= line was
// called cut short and copied aside. Every line is read, an unended last
// one too, without a message or a copy; the close writes the values in
// force.
TEST_F(GlobalSettingsTest, EveryLineIsReadTheUnendedLastOneToo) {
  cfg.IVSpNumLimit = 12;
  cfg.SoftTh = 0;
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string whole = ReadBytes(IniPath());
  ASSERT_TRUE(whole.ends_with("\r\nSoftTh=False\r\n"));
  auto at = [&](const char* text) { return whole.find(text); };
  const struct {
    const char* name;
    std::string bytes;
    int32_t spNumLimit;
    uint8_t softTh;
  } cases[] = {
      {"whole", whole, 12, 0},
      {"last line without its line end", whole.substr(0, whole.size() - 2), 12, 0},
      {"last line without its LF", whole.substr(0, whole.size() - 1), 12, 0},
      {"no SoftTh= line", whole.substr(0, at("SoftTh=")), 12, 1},
      {"ends after IVSpNumLimit's first digit", whole.substr(0, at("IVSpNumLimit=12") + 14), 1, 1},
      {"a few lines by hand", "** Ovantrellium 23.9.01\r\nIVSpNumLimit=12\r\n", 12, 1},
      {"a few lines by hand, last one unended", "** Ovantrellium 23.9.01\r\nSoftTh=False", 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    WriteBytes(IniPath(), c.bytes);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    EXPECT_EQ(cfg.IVSpNumLimit, c.spNumLimit);
    EXPECT_EQ(cfg.SoftTh, c.softTh);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Ovantrellium.ini.damaged"));
    // The close writes the values in force, a setting changed since too.
    cfg.MinSpInB = 7;
    EXPECT_TRUE(SaveGlobalSettings(w));
    const std::string next = ReadBytes(IniPath());
    EXPECT_TRUE(next.ends_with(c.softTh ? "\r\nSoftTh=True\r\n" : "\r\nSoftTh=False\r\n"));
    EXPECT_NE(next.find("\r\nMinSpInB=7\r\n"), std::string::npos);
  }
}

// fault: a file ending inside a list line lost the entries after it for
// good: the list's length came from its last line read ("Electrical stim."
// was gone from the range-of-interest menu and from the file written at
// the close). The unended last line is read as any other; the list it ends
// in keeps its entries from before reading beyond it.
TEST_F(GlobalSettingsTest, FileEndingInsideAListLineKeepsTheListEntriesAfterIt) {
  FakeSettingsView writer;
  cfg.AcuteTreatNames[2] = "Saline";  // the file's own name for entry 2
  cfg.CellTypeCount[1] = 3;
  cfg.CellTypeNames[1][2] = "Pyramidal";
  cfg.CellTypeNames[1][3] = "Interneuron";
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string whole = ReadBytes(IniPath());
  const auto upTo = [&](const std::string& text) { return whole.substr(0, whole.find(text)); };
  const struct {
    const char* name;
    std::string bytes;
    std::function<void()> check;
  } cases[] = {
      {"ends inside an acute treatment", upTo("AcTreatm_05=") + "AcTreatm_05=Electrical",
       [] {
         EXPECT_EQ(cfg.AcuteTreatCount, 5);
         EXPECT_EQ(cfg.AcuteTreatNames[2], "Saline");
         EXPECT_EQ(cfg.AcuteTreatNames[5], "Electrical");  // read as the file holds it
       }},
      {"ends inside an acute treatment's index", upTo("AcTreatm_05=") + "AcTreatm_0",
       [] {
         EXPECT_EQ(cfg.AcuteTreatCount, 5);
         EXPECT_EQ(cfg.AcuteTreatNames[5], "Electrical stim.");
       }},
      {"ends inside the key of an acute treatment", upTo("AcTreatm_05=") + "AcTr",
       [] {
         EXPECT_EQ(cfg.AcuteTreatCount, 5);
         EXPECT_EQ(cfg.AcuteTreatNames[5], "Electrical stim.");
       }},
      {"ends at the line end before an acute treatment", upTo("AcTreatm_05="),
       [] {
         EXPECT_EQ(cfg.AcuteTreatCount, 4);  // the index of the last line read
         EXPECT_EQ(cfg.AcuteTreatNames[2], "Saline");
       }},
      {"ends inside a cell type", upTo("CellType_01_03=") + "CellType_01_03=Inter",
       [] {
         EXPECT_EQ(cfg.CellTypeCount[1], 3);
         EXPECT_EQ(cfg.CellTypeNames[1][2], "Pyramidal");
         EXPECT_EQ(cfg.CellTypeNames[1][3], "Inter");
         EXPECT_EQ(cfg.BrainAreaCount, 1);
         EXPECT_EQ(cfg.AcuteTreatCount, 5);
       }},
      {"a few lines by hand, last one unended",
       "** Ovantrellium 23.9.01\r\nMinSpInB=5\r\nAcTreatm_01=A\r\nIVSpNumLimit=1",
       [] {
         EXPECT_EQ(cfg.MinSpInB, 5);
         EXPECT_EQ(cfg.IVSpNumLimit, 1);
         EXPECT_EQ(cfg.AcuteTreatCount, 1);  // not ended inside the list
       }},
  };
  // A list of the file shorter than at the start, the file ending after the
  // list: the list keeps the file's length.
  cfg.AcuteTreatCount = 3;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string shorter = ReadBytes(IniPath());
  ASSERT_EQ(shorter.find("AcTreatm_04="), std::string::npos);
  const std::string afterTheList = shorter.substr(0, shorter.find("** I-V parameters:"));
  ASSERT_TRUE(afterTheList.ends_with("AcTreatm_03=Drug application\r\n\r\n"));
  for (const std::string& bytes : {afterTheList, afterTheList + "IVRe"}) {
    WriteBytes(IniPath(), bytes);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    EXPECT_EQ(cfg.AcuteTreatCount, 3) << bytes.substr(bytes.size() - 10);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(IniPath(), c.bytes);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    c.check();
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Ovantrellium.ini.damaged"));
    // The close writes back what is in force.
    ASSERT_TRUE(SaveGlobalSettings(w));
    const std::string next = ReadBytes(IniPath());
    if (cfg.AcuteTreatCount == 5) {
      EXPECT_NE(next.find("\r\nAcTreatm_05="), std::string::npos);
      EXPECT_EQ(next.find("\r\nAcTreatm_06="), std::string::npos);
    }
  }
}

// Values no setting can take (Task=9, SDFWidth=abc) are passed over
// without a word, others are taken as read (SDFDt=-5); the close writes the
// values in force.
TEST_F(GlobalSettingsTest, ValuesNotUsedArePassedOverWithoutAMessage) {
  WriteBytes(IniPath(),
             "** Ovantrellium 23.9.01\r\nTask=9\r\nSDFDt=-5\r\nSDFWidth=abc\r\n"
             "IVSpNumLimit=12\r\nFilter_09_01=Mine|*.xyz\r\n");
  FakeSettingsView w;
  LoadGlobalSettings(w);
  EXPECT_TRUE(w.messages.empty()) << w.messages.front();
  EXPECT_EQ(cfg.CurrentTask, 1);
  EXPECT_EQ(cfg.SDFDt, -5.0f);
  EXPECT_EQ(cfg.SDFWidth, 1.0f);
  EXPECT_EQ(cfg.IVSpNumLimit, 12);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Ovantrellium.ini.damaged"));
}

// A FIFO in place of the settings file: the start does not wait for a writer.
TEST_F(GlobalSettingsTest, FifoInPlaceOfTheFileIsNotWaitedFor) {
  ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
  FakeSettingsView w;
  LoadGlobalSettings(w);  // returns at once
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(cfg.CurrentTask, 2);
}

// ---- the previous file survives a failed write ------------------------------------------

class FailedWriteTest : public GlobalSettingsTest {
 protected:
  void WriteOldFile() {
    cfg.IVSpNumLimit = 3;
    FakeSettingsView w;
    ASSERT_TRUE(SaveGlobalSettings(w));
    old_ = ReadBytes(IniPath());
    cfg.IVSpNumLimit = 9;
  }
  void ExpectOldFileIntact() {
    EXPECT_EQ(ReadBytes(IniPath()), old_);
    EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(IniPath())) &&
                 std::filesystem::is_regular_file(TemporaryPathFor(IniPath())));
  }
  std::string old_;
};

TEST_F(FailedWriteTest, TemporaryFileThatCannotBeCreatedKeepsThePreviousFile) {
  WriteOldFile();
  std::filesystem::create_directory(TemporaryPathFor(IniPath()));  // blocks the temporary file
  FakeSettingsView w;
  EXPECT_FALSE(SaveGlobalSettings(w));
  ExpectOldFileIntact();
}

TEST_F(FailedWriteTest, FullDiskKeepsThePreviousFile) {
  WriteOldFile();
  FakeSettingsView w;
  bool saved = true;
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk([&] { saved = SaveGlobalSettings(w); }));
  EXPECT_FALSE(saved);
  ExpectOldFileIntact();
}

// A link planted under the temporary name is removed, never written
// through: the file it points to keeps its content.
TEST_F(FailedWriteTest, LinkAtTheTemporaryNameIsNotFollowed) {
  WriteOldFile();
  const std::filesystem::path victim = folder_ / "victim";
  { std::ofstream(victim) << "victim"; }
  std::filesystem::create_symlink(victim, TemporaryPathFor(IniPath()));
  FakeSettingsView w;
  EXPECT_TRUE(SaveGlobalSettings(w));
  EXPECT_EQ(ReadBytes(victim), "victim");
  EXPECT_NE(ReadBytes(IniPath()), old_);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::symlink_status(TemporaryPathFor(IniPath()))));
}

TEST_F(FailedWriteTest, ReadOnlyFolderKeepsThePreviousFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  WriteOldFile();
  std::filesystem::permissions(
      folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  FakeSettingsView w;
  const bool saved = SaveGlobalSettings(w);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  EXPECT_FALSE(saved);
  ExpectOldFileIntact();
}

// ---- saves that fail are reported -------------------------------------------------------

// fault: with the settings folder full or read-only, or the file replaced by a
// folder, a changed setting was not saved and nothing was said. Each file
// that cannot be written is named once, with the reason, through the
// window's message hook; the same failure again says nothing more.
class FailedSaveTest : public GlobalSettingsTest {};

TEST_F(FailedSaveTest, EachFileThatCannotBeWrittenIsReportedOnceWithItsReason) {
  namespace fs = std::filesystem;
  const fs::path dat = AnalysisSettingsPath(1), ivFolder = dat.parent_path();
  const auto saveIni = [](FakeSettingsView& w) { return SaveGlobalSettings(w); };
  const auto saveDat = [](FakeSettingsView& w) {
    cfg.IVSettingsChanged = 1;
    return SaveAnalysisSettings(1, w) == SettingsWrite::Written;
  };
  const auto readOnly = [](const fs::path& p) {
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
  };
  const struct {
    const char* name;
    std::function<void()> block;
    std::function<bool(FakeSettingsView&)> save;
    fs::path file;
    const char* reason;
    bool needsUser;  // root writes into read-only folders
  } cases[] = {
      {"settings file replaced by a folder", [&] { fs::create_directories(IniPath()); }, saveIni,
       IniPath(), "Is a directory", false},
      {"analysis settings file replaced by a folder", [&] { fs::create_directories(dat); }, saveDat,
       dat, "Is a directory", false},
      {"settings folder read-only", [&] { readOnly(folder_); }, saveIni, IniPath(),
       "Permission denied", true},
      {"task folder read-only",
       [&] {
         fs::create_directories(ivFolder);
         readOnly(ivFolder);
       },
       saveDat, dat, "Permission denied", true},
      {"task folder cannot be made", [&] { readOnly(folder_); }, saveDat, ivFolder,
       "Permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsUser && geteuid() == 0) continue;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    settings_paths.ReportedFailures.clear();
    c.block();
    FakeSettingsView w;
    const bool first = c.save(w), second = c.save(w);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(ivFolder)) fs::permissions(ivFolder, fs::perms::owner_all);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(w.messages,
              std::vector<std::string>{"The settings could not be saved: cannot write " +
                                       c.file.string() + ": " + c.reason + "."});
  }
}

TEST_F(FailedSaveTest, FullDiskIsReportedWithItsReason) {
  FakeSettingsView w;
  bool saved = true;
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk([&] { saved = SaveGlobalSettings(w); }));
  EXPECT_FALSE(saved);
  EXPECT_EQ(w.messages, std::vector<std::string>{"The settings could not be saved: cannot write " +
                                                 IniPath().string() + ": File too large."});
}

// ---- the size of a settings file --------------------------------------------------------

// Every list at its capacity, every name 255 four-byte characters: the
// largest file the writer makes is read back whole, below the bound.
TEST_F(GlobalSettingsTest, LargestFileTheWriterMakesIsReadBack) {
  std::string name;
  for (int k = 0; k < 255; ++k) name += "\xF0\x9F\x98\x80";  // U+1F600
  for (int t = 1; t <= kTaskCount; ++t) {
    cfg.CustomFilterCount[t] = kCustomFilters;
    for (int k = 0; k < kCustomFilters; ++k)
      cfg.CustomFilterDesc[t][k] = cfg.CustomFilterPattern[t][k] = name;
  }
  cfg.BrainAreaCount = kMaxBrainAreas;
  for (int a = 1; a <= kMaxBrainAreas; ++a) {
    cfg.BrainAreaNames[a] = name;
    cfg.CellTypeCount[a] = cfg.TreatmentCount[a] = kMaxCellTypes;
    for (int j = 1; j <= kMaxCellTypes; ++j)
      cfg.CellTypeNames[a][j] = cfg.TreatmentNames[a][j] = name;
  }
  cfg.AcuteTreatCount = kMaxAcuteTreatments;
  for (int j = 1; j <= kMaxAcuteTreatments; ++j) cfg.AcuteTreatNames[j] = name;
  for (int n = 1; n <= 5; ++n) cfg.RecentFiles[n] = "1|/" + std::string(4000, 'p');
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const uintmax_t size = std::filesystem::file_size(IniPath());
  std::printf("largest settings file: %ju bytes (bound %zu)\n", size, kMaxSettingsFileBytes);
  EXPECT_LT(size, kMaxSettingsFileBytes / 2);
  SetDefaults();
  FakeSettingsView reader;
  LoadGlobalSettings(reader);
  EXPECT_TRUE(reader.messages.empty());
  EXPECT_EQ(cfg.TreatmentNames[kMaxBrainAreas][kMaxCellTypes], name);
}

// fault: a 1 GB settings file was read whole at the start (37 s, 2.1 GB).
// Only the lines up to the bound are read, without a message; a line the
// bound falls in is not read, and the close writes the values in force.
TEST_F(GlobalSettingsTest, FileBeyondTheBoundIsReadUpToIt) {
  namespace fs = std::filesystem;
  const std::string head = "** Ovantrellium 23.9.01\r\nIVSpNumLimit=12\r\n";
  const struct {
    size_t size;
    const char* tail;
    int32_t minSpInB;
  } cases[] = {
      {kMaxSettingsFileBytes, "\r\nMinSpInB=7\r\n", 7},
      // The bound falls between the two 7s: the line is not read.
      {kMaxSettingsFileBytes + 3, "\r\nMinSpInB=77\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string tail = c.tail;
    WriteBytes(IniPath(), head + std::string(c.size - head.size() - tail.size(), '*') + tail);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    EXPECT_FALSE(fs::exists(folder_ / "Ovantrellium.ini.damaged"));
    EXPECT_EQ(cfg.IVSpNumLimit, 12);
    EXPECT_EQ(cfg.MinSpInB, c.minSpInB);
    EXPECT_TRUE(SaveGlobalSettings(w));
    EXPECT_LT(fs::file_size(IniPath()), 10000u);
    EXPECT_TRUE(ReadBytes(IniPath()).ends_with("\r\nSoftTh=True\r\n"));
  }
}

// fault: a settings file was read whole at the start: a file of 1 GB (here
// one line of zero bytes after the settings, as a damaged disk leaves it)
// took a gigabyte and more, and the start ended in an allocation failure.
// Run in a child whose address space may grow by 256 MB only: the settings
// before the damage are read.
TEST_F(GlobalSettingsTest, AGigabyteSettingsFileIsReadInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves address space of its own";
#else
  WriteBytes(IniPath(), "** Ovantrellium 23.9.01\r\nIVSpNumLimit=12\r\nMinSpInB=7\r\n");
  // The rest of the gigabyte is a hole of the file: no disk space is used.
  std::filesystem::resize_file(IniPath(), uintmax_t{1} << 30);
  EXPECT_EXIT(
      {
        if (const int failed = testing::LimitAddressSpaceToNowPlus(256)) std::exit(failed);
        FakeSettingsView w;
        LoadGlobalSettings(w);
        std::exit(cfg.IVSpNumLimit == 12 && cfg.MinSpInB == 7 && w.messages.empty() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove(IniPath());
#endif
}

}  // namespace
}  // namespace ovn::testing

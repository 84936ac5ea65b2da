#include "settings/global_settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "settings/settings_fixture.h"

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
         cfg.CustomFilterCount[3] = 2;
         cfg.CustomFilterDesc[3][0] = "Spike lists";
         cfg.CustomFilterPattern[3][0] = "*.csv";
         cfg.CustomFilterDesc[3][1] = "Zellen ä";
         cfg.CustomFilterPattern[3][1] = "*_ä.txt";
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
      CASE(TraceColorIV, 0xFF102030u),
      CASE(TraceColorMEPSC, 0x80FFEE00u),
      CASE(TraceColorSpT, 0xFF0000FFu),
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
  window.panels = {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444, 0xFF555555};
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
  EXPECT_EQ(restored.panels.plotBack, 0xFF333333u);
  EXPECT_EQ(restored.panels.grid, 0xFF555555u);
  EXPECT_EQ(cfg.MFitExpCount, 2);
  EXPECT_TRUE(restored.unguarded.empty()) << restored.unguarded.front();
  EXPECT_EQ(BuildGlobalSettingsText(restored), written);
}

TEST_F(GlobalSettingsTest, WrittenFileHasCrLfLinesAndTheLayoutOrder) {
  FakeSettingsView window;
  ASSERT_TRUE(SaveGlobalSettings(window));
  const std::string text = ReadBytes(IniPath());
  ASSERT_TRUE(text.starts_with(
      "** Ovantrellium 23.9.01\r\n** The last line of this file is \"** End of settings\"\r\n\r\n"
      "** Global settings:\r\nTask=2\r\n"));
  EXPECT_TRUE(text.ends_with("\r\n"));
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  for (const char* line :
       {"\r\nSelFilter_01=01\r\n", "\r\nPlotBox_02_03=105\r\n", "\r\nPlotBox_01_01=001\r\n",
        "\r\nIVResistLimit=10.00\r\n", "\r\nSDFWidth=1.000\r\n", "\r\nSDFDt=20.0\r\n",
        "\r\nBinISIH=10.00\r\n", "\r\n** MEA parameters:\r\nSoftTh=True\r\n",
        "\r\nBrainSys_01=* Empty *\r\nCellType_01_01=* Empty *\r\n", "\r\nDeskWidth=1200\r\n",
        "\r\nTraceColorIV=FF2F4F4F\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_LT(text.find("PlotBox_05_04"), text.find("LoadPbox="));
  EXPECT_LT(text.find("LoadPbox="), text.find("** Celltype data:"));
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
// `refused` begins each line of the report of values not taken as read.
struct MalformedCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void()> expect;
  std::vector<std::string> refused = {};
};

TEST_F(GlobalSettingsTest, MalformedLinesFollowTheRulesAndChangeNothingElse) {
  const std::vector<MalformedCase> cases = {
      {"unknown keys", {"Colour=Blue", "NoSuchKey=1", "garbage line", "=5"}, [] {}},
      {"only one key present", {"IVSpNumLimit=12"}, [] { cfg.IVSpNumLimit = 12; }},
      {"lower-case true is false",
       {"SaveSettings=true", "ShowCellImg=true"},
       [] { cfg.SaveSettings = 0; },
       {"SaveSettings=true is not used; False is used",
        "ShowCellImg=true is not used; False is used"}},
      {"empty boolean is false",
       {"LoadSettings="},
       [] { cfg.LoadSettings = 0; },
       {"LoadSettings= is not used; False is used"}},
      {"real with a comma",
       {"IVResistLimit=12,5"},
       [] {},
       {"IVResistLimit=12,5 is not used; 10.00 is used"}},
      {"empty real", {"MEstimNoise="}, [] {}, {"MEstimNoise= is not used; 10.00 is used"}},
      {"real with more decimals", {"IVResistLimit=12.345"}, [] { cfg.IVResistLimit = 12.345f; }},
      {"empty integer", {"IVSpNumLimit="}, [] {}, {"IVSpNumLimit= is not used; 8 is used"}},
      {"MAlgorithm out of range",
       {"MAlgorithm=3", "MAlgorithm=5"},
       [] { cfg.MAlgorithm = 1; },
       {"MAlgorithm=5 is not used; 1 is used"}},
      {"empty MAlgorithm",
       {"MAlgorithm=2", "MAlgorithm="},
       [] { cfg.MAlgorithm = 1; },
       {"MAlgorithm= is not used; 1 is used"}},
      {"Task 0", {"Task=0"}, [] { cfg.CurrentTask = 1; }, {"Task=0 is not used; 1 is used"}},
      {"Task 7", {"Task=7"}, [] { cfg.CurrentTask = 1; }, {"Task=7 is not used; 1 is used"}},
      {"Task 9", {"Task=9"}, [] { cfg.CurrentTask = 1; }, {"Task=9 is not used; 1 is used"}},
      {"Task not a number", {"Task=x"}, [] {}, {"Task=x is not used; 2 is used"}},
      {"section line", {"*IVSpNumLimit=3", "** I-V parameters:"}, [] {}},
      {"plot code 0", {"PlotBox_01_01=0"}, [] {}, {"PlotBox_01_01=0 is not used; 1 is used"}},
      {"plot code of mEPSC box 3", {"PlotBox_02_03=106"}, [] { SetPlotCode(2, 3, 106); }},
      {"filter entry digits do not matter",
       {"Filter_01_07=Mine|*.xyz"},
       [] {
         cfg.CustomFilterCount[1] = 1;
         cfg.CustomFilterDesc[1][0] = "Mine";
         cfg.CustomFilterPattern[1][0] = "*.xyz";
       }},
      // fault: the indexed lines below were dropped without a word.
      {"filter with one character after the bar",
       {"Filter_01_01=Mine|x"},
       [] {},
       {"Filter_01_01=Mine|x is not used: the pattern after the | is shorter than two "
        "characters"}},
      {"filter without its bar",
       {"Filter_01_01=Mine*.xyz"},
       [] {},
       {"Filter_01_01=Mine*.xyz is not used: it has no | between the filter's name and its "
        "pattern"}},
      {"filter of task 9",
       {"Filter_09_01=Mine|*.xyz"},
       [] {},
       {"Filter_09_01=Mine|*.xyz is not used: task 09 is not one of 1..5"}},
      {"filter entry not a number",
       {"Filter_01_x1=Mine|*.xyz"},
       [] {},
       {"Filter_01_x1=Mine|*.xyz is not used: the entry number x1 is not a number"}},
      {"33 filters of one task",
       ThirtyThreeFilters(),
       [] {
         cfg.CustomFilterCount[2] = kCustomFilters;
         for (int k = 0; k < kCustomFilters; ++k) {
           cfg.CustomFilterDesc[2][k] = "F" + std::to_string(k + 1);
           cfg.CustomFilterPattern[2][k] = "*.f" + std::to_string(k + 1);
         }
       },
       {"Filter_02_33=F33|*.f33 is not used: task 2 holds 32 filters of its own already"}},
      {"selected filter of task 7 and of no task",
       {"SelFilter_07=01", "SelFilter_0x=01"},
       [] {},
       {"SelFilter_07=01 is not used: task 07 is not one of 1..5",
        "SelFilter_0x=01 is not used: the task number 0x is not a number"}},
      {"plot box of task 6, slot 5 and slot 9",
       {"PlotBox_06_01=001", "PlotBox_01_05=003", "PlotBox_01_09=003", "PlotBox_01_0x=003"},
       [] { SetPlotCode(1, 5, 3); },
       {"PlotBox_06_01=001 is not used: task 06 is not one of 1..5",
        "PlotBox_01_09=003 is not used: box 09 is not one of 1..8",
        "PlotBox_01_0x=003 is not used: the box number 0x is not a number"}},
      {"list indexes beyond the lists",
       {"BrainSys_65=Far", "BrainSys_a1=Odd", "CellType_01_33=Many", "TreatmGr_70_01=Far",
        "AcTreatm_65=Far"},
       [] {},
       {"BrainSys_65=Far is not used: area 65 is not one of 1..64",
        "BrainSys_a1=Odd is not used: the area number a1 is not a number",
        "CellType_01_33=Many is not used: entry 33 is not one of 1..32",
        "TreatmGr_70_01=Far is not used: area 70 is not one of 1..64",
        "AcTreatm_65=Far is not used: entry 65 is not one of 1..64"}},
      {"list entries a later line drops",
       {"BrainSys_02=B", "CellType_03_01=Lone", "BrainSys_01=A", "AcTreatm_01=First",
        "AcTreatm_01=Second", "TreatmGr_01_02=T2", "TreatmGr_01_01=T1", "File_6=1|/data/x.abf"},
       [] {
         cfg.BrainAreaNames[1] = "A";
         cfg.AcuteTreatCount = 1;
         cfg.AcuteTreatNames[1] = "Second";
         cfg.TreatmentNames[1][1] = "T1";
       },
       {"BrainSys_02=B is not used: a later line ends the brain areas at entry 1",
        "CellType_03_01=Lone is not used: the list of brain areas ends at area 1",
        "AcTreatm_01=First is not used: a later line of the same number replaces it",
        "TreatmGr_01_02=T2 is not used: a later line ends the area's treatment groups at entry 1",
        "File_6=1|/data/x.abf is not used: recent file 6 is not one of 1..5"}},
      // fault: shown as "3 rbage..", "4 x.asc" and an empty "5", doing nothing when clicked.
      {"recent files that are not a task and a path",
       {"File_1=2|/data/a.abf", "File_2=", "File_3=garbage..", "File_4=9|/data/x.asc", "File_5=3|"},
       [] { cfg.RecentFiles[1] = "2|/data/a.abf"; },
       {"File_3=garbage.. is not used: a recent file is a task 1..5, \"|\" and a path",
        "File_4=9|/data/x.asc is not used: a recent file is a task 1..5, \"|\" and a path",
        "File_5=3| is not used: a recent file is a task 1..5, \"|\" and a path"}},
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
      {"SDFType out of range",
       {"SDFType=9", "BAlgorithm=0", "SaveRes=3"},
       [] {},
       {"SDFType=9 is not used; 1 is used", "BAlgorithm=0 is not used; 1 is used",
        "SaveRes=3 is not used; 0 is used"}},
      {"colour not hex",
       {"TraceColorIV=blue", "AxisColor=FF00"},
       [] {},
       {"TraceColorIV=blue is not used; FF2F4F4F is used", "AxisColor=FF00 is not used; FF"}},
      {"bin width, step and width that no edit holds",
       {"SDFDt=-5", "SDFWidth=abc", "MIEIHstBin=0", "DeskWidth=wide", "SelFilter_02=99"},
       [] {},
       {"SDFDt=-5 is not used; 20.0 is used", "SDFWidth=abc is not used; 1.000 is used",
        "MIEIHstBin=0 is not used; 10.00 is used",
        "DeskWidth=wide is not used; the window's width is used",
        "SelFilter_02=99 is not used; 01 is used"}},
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
    const std::vector<std::string> refused = ApplyGlobalSettingsText(file, window);
    EXPECT_EQ(BuildGlobalSettingsText(window), expected);
    ASSERT_EQ(refused.size(), c.refused.size()) << (refused.empty() ? "" : refused[0]);
    for (size_t k = 0; k < refused.size(); ++k)
      EXPECT_TRUE(refused[k].starts_with(c.refused[k])) << refused[k];
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }
}

TEST_F(GlobalSettingsTest, ControlsShowTheValuesRead) {
  FakeSettingsView w;
  ApplyGlobalSettingsText(
      "** Ovantrellium 23.9.01\r\nIVResistLimit=12.345\r\nMAlgorithm=5\r\nDeskWidth=120\r\n"
      "DeskLeft=-30\r\nFile_2=1|/home/lab/cell7.abf\r\nFile_3=\r\nSDFWidth=0.0125\r\n"
      "SaveRes=2\r\nISIHistParzen=True\r\nSoftTh=False\r\nShowCellImg=True\r\n"
      "PlotBox_02_02=105\r\nMBiExponent=True\r\nFullBackColor=FF0A0B0C\r\n",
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
  EXPECT_EQ(w.panels.fullBack, 0xFF0A0B0Cu);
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

// Values that no settings edit could hold are ignored as a number that does
// not parse is (before, SDFWidth=1e38, a zero bin width and negative limits
// were taken); the limits themselves, typed or by the wheel, are read.
TEST_F(GlobalSettingsTest, ValuesOutsideTheEditLimitsAreIgnored) {
  const struct {
    const char* line;
    std::function<bool()> holds;
  } cases[] = {
      {"SDFWidth=1e38", [] { return cfg.SDFWidth == 1.0f; }},
      {"SDFWidth=-1.000", [] { return cfg.SDFWidth == 1.0f; }},
      {"SDFWidth=inf", [] { return cfg.SDFWidth == 1.0f; }},
      {"SDFWidth=nan", [] { return cfg.SDFWidth == 1.0f; }},
      {"SDFWidth=0.005", [] { return cfg.SDFWidth == 1.0f; }},
      {"SDFWidth=0.010", [] { return cfg.SDFWidth == 0.01f; }},
      {"SDFWidth=100.000", [] { return cfg.SDFWidth == 100.0f; }},
      {"MIEIHstBin=0", [] { return cfg.MIEIHstBin == 10.0f; }},
      {"MIEIHstBin=-10.00", [] { return cfg.MIEIHstBin == 10.0f; }},
      {"MIEIHstBin=0.50", [] { return cfg.MIEIHstBin == 0.5f; }},
      {"MAmpHstBin=0.01", [] { return cfg.MAmpHstBin == 0.01f; }},
      {"MAmpHstBin=0.00", [] { return cfg.MAmpHstBin == 1.0f; }},
      {"SDFDt=0.0", [] { return cfg.SDFDt == 20.0f; }},
      {"BinISIH=-5.00", [] { return cfg.BinISIH == 10.0f; }},
      {"IVResistLimit=-5.00", [] { return cfg.IVResistLimit == 10.0f; }},
      {"IVResistMid=70.00", [] { return cfg.IVResistMid == -70.0f; }},
      {"IVResistMid=-10.00", [] { return cfg.IVResistMid == -10.0f; }},
      {"IVSpNumLimit=-2", [] { return cfg.IVSpNumLimit == 8; }},
      {"IVSpNumLimit=200", [] { return cfg.IVSpNumLimit == 200; }},
      {"IVSpNumLimit=201", [] { return cfg.IVSpNumLimit == 8; }},
      {"MSmoothOrder=10", [] { return cfg.MSmoothOrder == 0; }},
      {"MinSpInB=0", [] { return cfg.MinSpInB == 2; }},
      {"MinSpInB=50", [] { return cfg.MinSpInB == 50; }},  // the wheel's limit
      {"MaxIntraB=0.000", [] { return cfg.MaxIntraB == 0.5f; }},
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
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 100;
  auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  act();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
}

// A settings file cut short is found (its end line is missing, or its last
// line has no line end), reported once naming the file and kept as a copy;
// the close writes the file anew from the values in force, so the next start
// has nothing to report. Before, the part up to the cut was applied without
// a word and the mixture written back on close; then the file was left
// alone, and the warning came back at every start with no setting saved.
TEST_F(GlobalSettingsTest, CutFileIsReportedKeptAndWrittenAnewAtClose) {
  cfg.IVSpNumLimit = 12;
  cfg.SDFWidth = 2.5f;
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string whole = ReadBytes(IniPath());
  ASSERT_TRUE(whole.ends_with("\r\n** End of settings\r\n"));
  auto at = [&](const char* text) { return whole.find(text); };
  // A file of an earlier version: neither the second line nor the end line.
  auto earlier = [](std::string s) {
    const std::string notice = std::string(kSettingsEndNotice) + "\r\n";
    s.erase(s.find(notice), notice.size());
    const size_t end = s.find("** End of settings\r\n");
    if (end != std::string::npos) s.erase(end);
    return s;
  };
  const std::string afterSoftTh = whole.substr(0, at("\r\n** Colors:"));
  const struct {
    const char* name;
    std::string bytes;
    bool cut;
  } cases[] = {
      {"whole", whole, false},
      {"cut inside the first section", whole.substr(0, at("SaveRes=") + 4), true},
      {"cut at a line end in the middle", whole.substr(0, at("IVSpNumLimit=")), true},
      {"cut inside the last line", whole.substr(0, whole.size() - 3), true},
      {"cut before the end line", whole.substr(0, at("** End of settings")), true},
      // fault: cut at the line end after the last setting of the earlier
      // layout, the file counted as whole and lost its colours at the close.
      {"cut at the line end after SoftTh=", afterSoftTh, true},
      {"cut after SDFWidth's digits", whole.substr(0, at("SDFWidth=2.5") + 10), true},
      {"earlier version with colours", earlier(whole), false},
      {"earlier version", earlier(afterSoftTh), false},
      {"earlier version cut before its last line", earlier(whole.substr(0, at("SoftTh="))), true},
      {"a few lines by hand", "** Ovantrellium 23.9.01\r\nIVSpNumLimit=12\r\n", false},
      {"a few lines by hand, last line cut", "** Ovantrellium 23.9.01\r\nIVSpNumLimit=1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    WriteBytes(IniPath(), c.bytes);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    EXPECT_EQ(SettingsTextIsWhole(c.bytes), !c.cut);
    const std::filesystem::path copy = folder_ / "Ovantrellium.ini.damaged";
    if (c.cut) {
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_NE(w.messages[0].find(IniPath().string()), std::string::npos) << w.messages[0];
      EXPECT_NE(w.messages[0].find("cut short"), std::string::npos);
      EXPECT_NE(w.messages[0].find("It is kept as Ovantrellium.ini.damaged; a new settings file "
                                   "is written when the program closes."),
                std::string::npos)
          << w.messages[0];
      EXPECT_EQ(ReadBytes(copy), c.bytes);
      // The close writes the values in force, a setting changed since too.
      cfg.MinSpInB = 7;
      EXPECT_TRUE(SaveGlobalSettings(w));
      EXPECT_TRUE(ReadBytes(IniPath()).ends_with("\r\n** End of settings\r\n"));
      EXPECT_EQ(ReadBytes(copy), c.bytes);
      // The next start has nothing to report and keeps no second copy.
      SetDefaults();
      FakeSettingsView again;
      LoadGlobalSettings(again);
      EXPECT_TRUE(again.messages.empty()) << again.messages.front();
      EXPECT_EQ(cfg.MinSpInB, 7);
      EXPECT_FALSE(std::filesystem::exists(folder_ / "Ovantrellium.ini.damaged.2"));
    } else {
      EXPECT_TRUE(w.messages.empty());
      EXPECT_FALSE(std::filesystem::exists(copy));
      EXPECT_EQ(cfg.IVSpNumLimit, 12);
      EXPECT_TRUE(SaveGlobalSettings(w));
      EXPECT_TRUE(ReadBytes(IniPath()).ends_with("\r\n** End of settings\r\n"));
    }
  }
  // Another cut file beside an older copy gets a copy of its own.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  WriteBytes(folder_ / "Ovantrellium.ini.damaged", "older");
  WriteBytes(IniPath(), whole.substr(0, 40));
  FakeSettingsView w;
  LoadGlobalSettings(w);
  EXPECT_EQ(ReadBytes(folder_ / "Ovantrellium.ini.damaged"), "older");
  EXPECT_EQ(ReadBytes(folder_ / "Ovantrellium.ini.damaged.2"), whole.substr(0, 40));
  EXPECT_NE(w.messages.at(0).find("Ovantrellium.ini.damaged.2"), std::string::npos);

  // A cut file of which no copy can be kept (a file-size limit makes the
  // copy fail, as a full disk does) is left as it is at the close.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  const std::string cut = whole.substr(0, 400);
  WriteBytes(IniPath(), cut);
  FakeSettingsView nocopy;
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk([&] { LoadGlobalSettings(nocopy); }));
  ASSERT_EQ(nocopy.messages.size(), 1u);
  EXPECT_NE(nocopy.messages[0].find("\rThe file is not rewritten when the program closes."),
            std::string::npos)
      << nocopy.messages[0];
  EXPECT_FALSE(SaveGlobalSettings(nocopy));
  EXPECT_EQ(ReadBytes(IniPath()), cut);
}

// fault: the start message said that the settings after the cut keep their
// start values, while the unended last line was applied ("Electrical" in
// the range-of-interest menu, written back at the close). A file judged cut
// leaves its unended last line out, and the message names it.
TEST_F(GlobalSettingsTest, CutFileDoesNotApplyItsUnendedLastLine) {
  cfg.AcuteTreatCount = 5;
  for (int j = 1; j <= 5; ++j) cfg.AcuteTreatNames[j] = "Treatment " + std::to_string(j);
  cfg.AcuteTreatNames[5] = "Electrical stim.";
  FakeSettingsView writer;
  ASSERT_TRUE(SaveGlobalSettings(writer));
  const std::string whole = ReadBytes(IniPath());
  const std::string cutLine = "AcTreatm_05=Electrical";
  const struct {
    const char* name;
    std::string bytes;
    const char* lastLine;  // the unended last line, not applied
    std::function<void()> check;
  } cases[] = {
      {"cut inside an acute treatment", whole.substr(0, whole.find(cutLine) + cutLine.size()),
       "AcTreatm_05=Electrical",
       [] {
         EXPECT_EQ(cfg.AcuteTreatCount, 4);
         EXPECT_EQ(cfg.AcuteTreatNames[4], "Treatment 4");
         EXPECT_NE(cfg.AcuteTreatNames[5], "Electrical");
       }},
      {"a few lines by hand, last line cut",
       "** Ovantrellium 23.9.01\r\nMinSpInB=5\r\nIVSpNumLimit=1", "IVSpNumLimit=1",
       [] {
         EXPECT_EQ(cfg.MinSpInB, 5);
         EXPECT_EQ(cfg.IVSpNumLimit, 8);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SettingsTextIsWhole(c.bytes));
    EXPECT_EQ(CutLastLine(c.bytes), c.lastLine);
    WriteBytes(IniPath(), c.bytes);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    c.check();
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_NE(w.messages[0].find(" is cut short: the settings after the cut keep their start "
                                 "values.\rIts last line, cut at \"" +
                                 std::string(c.lastLine) + "\", is not used.\r"),
              std::string::npos)
        << w.messages[0];
    // The close writes back what is in force, not the cut line.
    ASSERT_TRUE(SaveGlobalSettings(w));
    EXPECT_EQ(ReadBytes(IniPath()).find(c.lastLine), std::string::npos);
  }
  // A file whose last line ends, or that is whole, has no cut line.
  EXPECT_EQ(CutLastLine(whole), "");
  EXPECT_EQ(CutLastLine(whole.substr(0, whole.rfind("** End of settings"))), "");
  EXPECT_EQ(CutLastLine("** Ovantrellium 23.9.01\r\nIVSpNumLimit=12\r\n"), "");
}

// fault: values no setting can take (Task=9, SDFDt=-5, SDFWidth=abc) were
// put aside without a word. They are named at the start in one message,
// each with what was read and what is used; the close writes the values in
// force, so the next start is silent.
TEST_F(GlobalSettingsTest, ValuesNotUsedAreNamedOnceAtTheStart) {
  WriteBytes(IniPath(),
             "** Ovantrellium 23.9.01\r\nTask=9\r\nSDFDt=-5\r\nSDFWidth=abc\r\n"
             "IVSpNumLimit=12\r\n");
  FakeSettingsView w;
  LoadGlobalSettings(w);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], "The settings file " + IniPath().string() +
                               " holds values that cannot be used:\rTask=9 is not used; 1 is used"
                               "\rSDFDt=-5 is not used; 20.0 is used\rSDFWidth=abc is not used; "
                               "1.000 is used");
  EXPECT_EQ(cfg.IVSpNumLimit, 12);
  ASSERT_TRUE(SaveGlobalSettings(w));
  FakeSettingsView next;
  LoadGlobalSettings(next);
  EXPECT_TRUE(next.messages.empty()) << next.messages.front();
  EXPECT_EQ(cfg.CurrentTask, 1);
  // A cut file with such a value: one message says both.
  WriteBytes(IniPath(), "** Ovantrellium 23.9.01\r\nSDFDt=-5\r\nIVSpNumLimit=1");
  FakeSettingsView cut;
  LoadGlobalSettings(cut);
  ASSERT_EQ(cut.messages.size(), 1u);
  EXPECT_NE(cut.messages[0].find("cut short"), std::string::npos) << cut.messages[0];
  EXPECT_NE(cut.messages[0].find("\rIt holds values that cannot be used:\rSDFDt=-5 is not used; "
                                 "20.0 is used"),
            std::string::npos)
      << cut.messages[0];

  // Lines not used for their index are named in the same message; a file of
  // thousands of them gets a box of 40 such lines and their number.
  std::string many = "** Ovantrellium 23.9.01\r\nFilter_09_01=Mine|*.xyz\r\nSDFDt=-5\r\n";
  for (int k = 1; k <= 5000; ++k) many += "AcTreatm_01=n" + std::to_string(k) + "\r\n";
  WriteBytes(IniPath(), many);
  FakeSettingsView indexed;
  LoadGlobalSettings(indexed);
  ASSERT_EQ(indexed.messages.size(), 1u);
  EXPECT_NE(indexed.messages[0].find(" holds values that cannot be used:\rFilter_09_01=Mine|*.xyz "
                                     "is not used: task 09 is not one of 1..5\rSDFDt=-5 is not "
                                     "used; 20.0 is used\rAcTreatm_01=n1 is not used: a later "
                                     "line of the same number replaces it\r"),
            std::string::npos)
      << indexed.messages[0];
  EXPECT_TRUE(
      indexed.messages[0].ends_with("\rAcTreatm_01=n38 is not used: a later line of the "
                                    "same number replaces it\r... and 4961 more such "
                                    "lines"))
      << indexed.messages[0].substr(indexed.messages[0].size() - 200);
  EXPECT_EQ(cfg.AcuteTreatNames[1], "n5000");
  ASSERT_TRUE(SaveGlobalSettings(indexed));
  FakeSettingsView after;
  LoadGlobalSettings(after);
  EXPECT_TRUE(after.messages.empty()) << after.messages.front();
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

// fault: a 1 GB settings file was read whole at the start (37 s, 2.1 GB)
// and overwritten with start values at the close. A file past the bound is
// not read: it is reported once, kept under the copy's name, and the close
// writes a new file beside it; a file at the bound is read.
TEST_F(GlobalSettingsTest, FileTooLargeIsNotReadButReportedAndKept) {
  namespace fs = std::filesystem;
  const std::string head = "** Ovantrellium 23.9.01\r\nIVSpNumLimit=12\r\n";
  for (const size_t size : {kMaxSettingsFileBytes, kMaxSettingsFileBytes + 1}) {
    SCOPED_TRACE(size);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string bytes = head + std::string(size - head.size() - 2, '*') + "\r\n";
    WriteBytes(IniPath(), bytes);
    SetDefaults();
    FakeSettingsView w;
    LoadGlobalSettings(w);
    if (size == kMaxSettingsFileBytes) {
      EXPECT_TRUE(w.messages.empty());
      EXPECT_EQ(cfg.IVSpNumLimit, 12);
      continue;
    }
    EXPECT_EQ(cfg.IVSpNumLimit, 8);  // nothing was applied
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], "The settings file " + IniPath().string() +
                                 " is too large to be a settings file (" + std::to_string(size) +
                                 " bytes): it is not read, and the settings keep their start "
                                 "values.\rIt is kept as Ovantrellium.ini.damaged; a new settings "
                                 "file is written when the program closes.");
    EXPECT_EQ(fs::file_size(folder_ / "Ovantrellium.ini.damaged"), size);
    EXPECT_TRUE(SaveGlobalSettings(w));
    EXPECT_TRUE(ReadBytes(IniPath()).ends_with("\r\n** End of settings\r\n"));
    EXPECT_EQ(fs::file_size(folder_ / "Ovantrellium.ini.damaged"), size);
    FakeSettingsView next;
    LoadGlobalSettings(next);
    EXPECT_TRUE(next.messages.empty());
  }
}

}  // namespace
}  // namespace ovn::testing

/*
 * Round-trips each task's analysis-settings file through its save and load functions and checks
 * the rules the readers keep for header lines. A test sets the globals (cfg, view, iv, ev, rec,
 * open_state, file_links), saves with a Save*Settings call, then calls FreshOpen to reset state as
 * the open sequence would. It then loads through a FakeSettingsView, which records the edits,
 * combos, check boxes, labels and messages the reader pushes to the window. A file is a text
 * header padded with NUL bytes to HeadSize, followed by raw 4-byte floats; HeaderOf and FloatsFrom
 * take those two parts apart. HeaderLinesFollowTheirRules runs a table of hand-written header
 * files through LoadAnalysisSettings, one case after another.
 */
#include "settings/analysis_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "analysis/mea/mea_detect.h"
#include "settings/settings_fixture.h"

namespace ovn::testing {
namespace {

using AnalysisSettingsTest = SettingsFolderTest;

// Reads the bytes after offset as native floats, four bytes each; integer division drops a tail of
// fewer than four bytes. Offset must not exceed bytes.size(). With a 1024-byte header and 28 data
// bytes, offset 1024 gives seven floats.
std::vector<float> FloatsFrom(const std::string& bytes, size_t offset) {
  std::vector<float> out((bytes.size() - offset) / 4);
  std::memcpy(out.data(), bytes.data() + offset, out.size() * 4);
  return out;
}

// The header text is everything before the first NUL, where the padding starts. A string with no
// NUL comes back whole, because find gives npos and substr clips at the end.
std::string HeaderOf(const std::string& bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

// The static value-initialised ViewState is built on the first call only and copied over the
// global view on every call.
void ResetView() {
  static const ViewState fresh{};
  view = fresh;
}

// The cell-type lists as the settings file gives them, with a selection.
void CellTypeLists() {
  // The lists are indexed from 1. This names areas 2 and 3 and, under area 3, cell types 2 and 3
  // and treatment 2; the other entries keep what the defaults gave them.
  cfg.BrainAreaCount = 3;
  cfg.BrainAreaNames[2] = "Hippocampus";
  cfg.BrainAreaNames[3] = "Cortex";
  cfg.CellTypeCount[3] = 3;
  cfg.CellTypeNames[3][2] = "Pyramidal";
  cfg.CellTypeNames[3][3] = "Stellate";
  cfg.TreatmentCount[3] = 2;
  cfg.TreatmentNames[3][2] = "KO";
}
// Picks the last named entry of each list, so a restore that fell back to a first entry would be
// seen.
void SelectCellType() {
  cfg.SelBrainArea = 3;
  cfg.SelCellType[3] = 3;
  cfg.SelTreatment[3] = 2;
}
void ExpectCellType(const FakeSettingsView& w) {
  // The selections are 1-based, as CellTypeLists indexes them.
  EXPECT_EQ(cfg.SelBrainArea, 3);
  EXPECT_EQ(cfg.SelCellType[3], 3);
  EXPECT_EQ(cfg.SelTreatment[3], 2);
  // A combo the reader never set reports as -1, and the checks after it run.
  const auto combo = [&w](const char* name) {
    const auto it = w.combos.find(name);
    return it == w.combos.end() ? -1 : it->second;
  };
  // Combo indices are 0-based, one below the selection: area 3 shows as 2, cell type 3 as 2,
  // treatment 2 as 1.
  EXPECT_EQ(combo("combo_brainarea"), 2);
  EXPECT_EQ(combo("combo_celltype"), 2);
  EXPECT_EQ(combo("combo_treatment"), 1);
  // The reader fills the cell-type combo exactly once per load.
  EXPECT_EQ(w.fillCellTypeCalls, 1);
}

// What the open sequence does before a reader runs.
void FreshOpen() {
  // Defaults come first. The lines after them rebuild what a reader needs, including LoadPbox=1,
  // without which PBox lines are not applied (see PlotCodesOnlyWithLoadPbox).
  SetDefaults();
  SetDefaultColors();
  rec.TraceHasSamples = 1;  // SetDefaults clears it
  CellTypeLists();
  cfg.LoadPbox = 1;
  ResetView();
  ResetIVStore();
  ResetEventStore();
  ResetChannelRoles();
  // Cleared, so the IV and mEPSC round trips show that the reader sets it again from the file's
  // channel lines.
  open_state.ChannelMapKnown = 0;
}

// ---- round trips: every setting of each file away from its start value -------------

TEST_F(AnalysisSettingsTest, IVFileRestoresEverything) {
  CellTypeLists();
  SelectCellType();
  cfg.IVResistLimit = 12.5f;
  cfg.IVResistMid = -65.5f;
  cfg.IVVsagMid = -80.5f;
  cfg.IVSpNumLimit = 11;
  cfg.IVCSpikeLimit = 250.5f;
  cfg.Fit2Resist = 1;
  cfg.Fit2Vsag = 1;
  cfg.SpCountWeight = 0;
  cfg.SpkSpline = 1;
  // Plot codes 11..14 go to boxes 1..4 of task 1; after the load, PlotCode(1, 4) must read 14.
  for (int b = 1; b <= 4; ++b) SetPlotCode(1, b, static_cast<int16_t>(10 + b));
  open_state.ChannelMapKnown = 1;
  rec.VmChannel[0] = 1;
  rec.ImChannel[0] = 0;
  SampleMarks();
  // Eight correction flag arrays and ten value arrays, each indexed by step from 1.
  uint8_t* flags[] = {iv.IVCorrVrest, iv.IVCorrVmmax,  iv.IVCorrVmend, iv.IVCorrVmADPmax,
                      iv.IVCorrTauOn, iv.IVCorrTauOff, iv.IVCorrCapac, iv.IVCorrSpLat};
  float* values[] = {iv.IVVrest,    iv.IVVmMaxT, iv.IVVmMax,  iv.IVVmEnd, iv.IVAdpT,
                     iv.IVVmAdpMax, iv.IVTauOn,  iv.IVTauOff, iv.IVCapac, iv.IVSpLatency};
  // Flag k is set on step k+1 and on step 10, sixteen flagged steps in all, which IVCorrTotal and
  // corrCount must report after the load.
  for (int k = 0; k < 8; ++k) flags[k][k + 1] = flags[k][10] = 1;
  for (int k = 0; k < 10; ++k)
    for (int s = 1; s <= 10; ++s) values[k][s] = static_cast<float>(-100 + 7 * k + s * 0.25);
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  const std::string bytes = ReadBytes(AnalysisSettingsPath(1));
  EXPECT_EQ(AnalysisSettingsPath(1), folder_ / "Data IV" / "cell12.abf.DAT");
  // 2 x 2 + 2 + 1 marks, 8 x 2 flagged steps with 2 floats, two sections twice.
  EXPECT_EQ(bytes.size(), 1024u + 4 * (7 + 2 * 2 * 10));

  // Defaults again, as an open would set them, so every value checked below can only have come
  // from the file.
  FreshOpen();
  FakeSettingsView w;
  const SettingsFileReport r = LoadIVSettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  // faults.front() is evaluated only when the expectation fails, that is, only when faults is not
  // empty.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(cfg.IVResistLimit, 12.5f);
  EXPECT_EQ(cfg.IVResistMid, -65.5f);
  EXPECT_EQ(cfg.IVVsagMid, -80.5f);
  EXPECT_EQ(cfg.IVSpNumLimit, 11);
  EXPECT_EQ(cfg.IVCSpikeLimit, 250.5f);
  // Three 0/1 flags sum to 3 only when all three came back set.
  EXPECT_EQ(cfg.Fit2Resist + cfg.Fit2Vsag + cfg.SpkSpline, 3);
  EXPECT_EQ(cfg.SpCountWeight, 0);
  // Edits show the restored values as text; 12.5 keeps one decimal.
  EXPECT_EQ(w.edits["ed_ivresistlimit"], "12.5");
  EXPECT_EQ(w.edits["ed_resistmidpoint"], "-65.5");
  EXPECT_EQ(w.edits["ed_spnumlimit"], "11");
  EXPECT_TRUE(w.checks["cb_spkspline"]);
  ExpectCellType(w);
  EXPECT_EQ(PlotCode(1, 4), 14);
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(open_state.ChannelMapKnown, 1);
  ExpectSampleMarks();
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(flags[k][k + 1], 1) << k;
    EXPECT_EQ(flags[k][10], 1) << k;
  }
  // IVVmMax is value array 2; at step 10 it is -100 + 14 + 2.5 = -83.5.
  EXPECT_EQ(iv.IVVmMax[10], static_cast<float>(-100 + 14 + 2.5));
  // IVSpLatency is value array 9; at step 8 it is -100 + 63 + 2.0 = -35.
  EXPECT_EQ(iv.IVSpLatency[8], static_cast<float>(-100 + 63 + 2.0));
  // The eight flags on step k+1 plus the eight on step 10 give 16.
  EXPECT_EQ(iv.IVCorrTotal, 16);
  EXPECT_EQ(w.corrCount, 16);
  EXPECT_TRUE(w.enabled["but_correset"]);
  // Restored files set the settings label to 0xFF0000FFu. The missing, header-only and other-task
  // cases below expect 0xFF000000u instead.
  EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF0000FFu);
  EXPECT_TRUE(w.enabled["m_mepscclearignored"]);
  EXPECT_TRUE(w.enabled["m_mepscclearroi"]);
  EXPECT_EQ(w.ignoreColor, 0xFF2F4F4Fu);
  EXPECT_TRUE(w.unguarded.empty()) << w.unguarded.front();
  EXPECT_EQ(cfg.CodeChangeGuard, 0);
}

TEST_F(AnalysisSettingsTest, MepscFileRestoresEverything) {
  CellTypeLists();
  SelectCellType();
  cfg.MAlgorithm = 2;
  cfg.MEstimNoise = 7.5f;
  cfg.MMaxRiseTime = 1.25f;
  cfg.MMaxDecayTime = 22.5f;
  cfg.MSmoothOrder = 4;
  cfg.MIEIHstMax = 2.5f;
  cfg.MIEIHstBin = 20.25f;
  cfg.MAmpHstMax = 80.5f;
  cfg.MAmpHstBin = 0.5f;
  cfg.MOutwardCurr = 1;
  cfg.MBiExponent = 1;
  cfg.MSavGolSmooth = 0;
  cfg.MIEIHistParzen = 1;
  cfg.MAmpHistParzen = 1;
  cfg.MAmpThMin = 2.25f;
  cfg.MAmpThMax = 50.75f;
  cfg.MAmpTh = 1;
  // 109 + b % 3 gives 110, 111, 109, 110 for boxes 1..4, so PlotCode(2, 1) must read 110.
  for (int b = 1; b <= 4; ++b) SetPlotCode(2, b, static_cast<int16_t>(109 + b % 3));
  open_state.ChannelMapKnown = 1;
  rec.ChannelCount = 4;
  rec.ImChannel[0] = 2;
  rec.ImChannel[1] = 3;
  rec.VmChannel[0] = 0;
  rec.VmChannel[1] = 1;
  SampleMarks();
  for (int k = 0; k < 3; ++k)
    AppendMepscCorrection({100 + 10 * k, 90 + 10 * k, 130 + 10 * k, -20.5f - k, -1.5f, -2.5f});
  cfg.MEPSCSettingsChanged = 1;
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  const std::string bytes = ReadBytes(AnalysisSettingsPath(2));
  // 7 mark floats plus 3 events of 6 floats give 4 x 25 = 100 bytes after the header.
  EXPECT_EQ(bytes.size(), 1024u + 4 * (7 + 18));

  FreshOpen();
  // The channel count is set to 4 again after FreshOpen, matching the recording the file was saved
  // from, before the channel lines are read.
  rec.ChannelCount = 4;
  FakeSettingsView w;
  const SettingsFileReport r = LoadMEPSCSettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(cfg.MAlgorithm, 2);
  // MAlgorithm is 1-based and its combo 0-based, so 2 shows as index 1.
  EXPECT_EQ(w.combos["combo_mepscalg"], 1);
  EXPECT_EQ(cfg.MEstimNoise, 7.5f);
  EXPECT_EQ(cfg.MMaxRiseTime, 1.25f);
  EXPECT_EQ(cfg.MMaxDecayTime, 22.5f);
  EXPECT_EQ(cfg.MSmoothOrder, 4);
  EXPECT_EQ(cfg.MIEIHstMax, 2.5f);
  EXPECT_EQ(cfg.MIEIHstBin, 20.25f);
  EXPECT_EQ(cfg.MAmpHstMax, 80.5f);
  // The area histogram limits were never set: they follow the amplitude ones five-fold, 80.5 x 5 =
  // 402.5 and 0.5 x 5 = 2.5.
  EXPECT_EQ(cfg.AreaHstMax, 402.5f);
  EXPECT_EQ(cfg.MAmpHstBin, 0.5f);
  EXPECT_EQ(cfg.AreaHstBin, 2.5f);
  EXPECT_EQ(cfg.MOutwardCurr, 1);
  EXPECT_EQ(cfg.MBiExponent, 1);
  // With MBiExponent on, the fit uses two exponentials.
  EXPECT_EQ(cfg.MFitExpCount, 2);
  EXPECT_EQ(cfg.MSavGolSmooth, 0);
  EXPECT_EQ(cfg.MIEIHistParzen + cfg.MAmpHistParzen + cfg.MAmpTh, 3);
  EXPECT_EQ(cfg.MAmpThMin, 2.25f);
  EXPECT_EQ(cfg.MAmpThMax, 50.75f);
  EXPECT_EQ(w.edits["ed_mepscestimnoise"], "7.5");
  // The histogram maximum shows with two decimals ("2.50"), the noise estimate with one ("7.5").
  EXPECT_EQ(w.edits["ed_ieihistmax"], "2.50");
  EXPECT_EQ(PlotCode(2, 1), 110);
  EXPECT_EQ(rec.ImChannel[1], 3);
  EXPECT_EQ(rec.VmChannel[1], 1);
  ExpectCellType(w);
  ExpectSampleMarks();
  ASSERT_EQ(ev.EventCorrCount, 3);
  EXPECT_EQ(ev.EventCorrPeakPos[2], 120);
  EXPECT_EQ(ev.EventCorrRefPos[1], 100);
  EXPECT_EQ(ev.EventCorrEndPos[0], 130);
  EXPECT_EQ(ev.EventCorrPeakLevel[2], -22.5f);
  EXPECT_EQ(ev.EventCorrEndLevel[1], -2.5f);
  EXPECT_EQ(w.corrCount, 3);
  EXPECT_EQ(w.labels["lab_mepscsettings"], 0xFF0000FFu);
  EXPECT_TRUE(w.unguarded.empty()) << w.unguarded.front();
}

TEST_F(AnalysisSettingsTest, SpikeTrainFileRestoresSampledAndTimeMarks) {
  cfg.SDFType = 4;
  cfg.SDFWidth = 0.125f;
  cfg.SDFDt = 12.5f;
  cfg.MaxIntraB = 0.25f;
  cfg.MinInterB = 2.5f;
  cfg.MinSpInB = 5;
  cfg.BAlgorithm = 3;
  cfg.MaxISIH = 2.25f;
  cfg.BinISIH = 5.5f;
  cfg.ISIHistParzen = 1;
  SampleMarks();
  cfg.SpTSettingsChanged = 1;
  ASSERT_EQ(SaveSpTSettings(), SettingsWrite::Written);

  FreshOpen();
  FakeSettingsView w;
  EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Restored);
  EXPECT_EQ(cfg.SDFType, 4);
  EXPECT_EQ(cfg.SDFWidth, 0.125f);
  EXPECT_EQ(cfg.SDFDt, 12.5f);
  EXPECT_EQ(cfg.MaxIntraB, 0.25f);
  EXPECT_EQ(cfg.MinInterB, 2.5f);
  EXPECT_EQ(cfg.MinSpInB, 5);
  EXPECT_EQ(cfg.BAlgorithm, 3);
  EXPECT_EQ(cfg.MaxISIH, 2.25f);
  EXPECT_EQ(cfg.BinISIH, 5.5f);
  EXPECT_EQ(cfg.ISIHistParzen, 1);
  // The width edit rounds 0.125 to two decimals, "0.13", while cfg keeps 0.125.
  EXPECT_EQ(w.edits["ed_sptsdfw"], "0.13");
  EXPECT_EQ(w.edits["ed_sptsdfdt"], "12.5");
  // BAlgorithm 3 shows at combo index 2.
  EXPECT_EQ(w.combos["combo_sptburstalg"], 2);
  ExpectSampleMarks();

  // A spike-time recording keeps its marks in seconds.
  FreshOpen();
  // Each FreshOpen is followed by SpikeTimeRecording, so both the save and the load see a
  // spike-time recording.
  SpikeTimeRecording();
  TimeMarks();
  cfg.SpTSettingsChanged = 1;
  ASSERT_EQ(SaveSpTSettings(), SettingsWrite::Written);
  FreshOpen();
  SpikeTimeRecording();
  FakeSettingsView w2;
  const SettingsFileReport r = LoadSpTSettings(w2);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // The marks come back in the time arrays: one ignored section and one range of type 3.
  ASSERT_EQ(view.IgnoredCount, 1);
  EXPECT_EQ(view.IgnoredTimeSections[1].end, 2.25f);
  ASSERT_EQ(view.RoiCount, 1);
  EXPECT_EQ(view.RoiTimeRanges[1].start, 10.5f);
  EXPECT_EQ(view.RoiTypes[1], 3);
  EXPECT_EQ(view.IgnoredSections[1].end, 0);  // the sample arrays stay untouched
}

TEST_F(AnalysisSettingsTest, SpikeTrainFileWithoutUnitLinesHasRangesInSeconds) {
  // The layout of files without IgnoreUnit= and ROIUnit=: ignored sections in
  // samples, ranges of interest in seconds (here 50 µs per sample).
  std::string file =
      "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nTask=3\r\nData=ignoresect;roisect;roitype;\r\n"
      "IgnoreNum=1\r\nROINum=1\r\n**\r\n";
  // The header is padded to 1024 bytes. Five floats follow: the ignored section 1000..2000 in
  // samples, the range 1.5..3.25 in seconds, and range type 2.
  file.resize(1024, '\0');
  for (float f : {1000.0f, 2000.0f, 1.5f, 3.25f, 2.0f}) file.append(reinterpret_cast<char*>(&f), 4);
  WriteBytes(AnalysisSettingsPath(3), file);
  FakeSettingsView w;
  EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Restored);
  // At 50 µs a sample, 1.5 s is 30000 samples and 3.25 s is 65000, while the ignored section stays
  // 1000..2000.
  ExpectOneMarkOfEachKind({1000, 2000}, {30000, 65000}, 2);
}

TEST_F(AnalysisSettingsTest, VoltageClampFileRestoresEveryCorrection) {
  uint8_t flags[8][kMaxEpisodes + 1] = {};
  float values[10][kMaxEpisodes + 1] = {};
  int32_t steps = 12, total = 0;
  // The VC stores are reached through file_links pointers to these locals, so both save and load
  // work on arrays this test owns.
  for (int k = 0; k < 8; ++k) file_links.vc.flags[k] = flags[k];
  for (int k = 0; k < 10; ++k) file_links.vc.values[k] = values[k];
  file_links.vc.stepCount = &steps;
  file_links.vc.corrTotal = &total;
  // Flag k is set on step k+2: eight corrections, on steps 2..9.
  for (int k = 0; k < 8; ++k) flags[k][k + 2] = 1;
  // Value k of step s is 100k + s; for example, values[2][4] is 204.
  for (int k = 0; k < 10; ++k)
    for (int s = 1; s <= 12; ++s) values[k][s] = static_cast<float>(k * 100 + s);
  cfg.LsubAlg = 2;
  cfg.Inward = 1;
  cfg.LeakSub = 1;
  cfg.CapNorm = 1;
  SampleMarks();
  cfg.VCSettingsChanged = 1;
  ASSERT_EQ(SaveVCSettings(), SettingsWrite::Written);
  const std::string bytes = ReadBytes(AnalysisSettingsPath(4));
  // Each CNum line counts the flagged steps of one flag, and each flag here has exactly one.
  EXPECT_NE(HeaderOf(bytes).find("\r\nImmaxCNum=1\r\nImmaxLsubCNum=1\r\n"), std::string::npos);
  // Peak on step 4 and leak-subtracted peak on step 5: times first, then currents.
  const std::vector<float> f = FloatsFrom(bytes, 1024);
  // Each stored value is a pair of step number and value. Past the 7 mark floats and the 4 floats
  // of the two corrections before, the next 8 floats are: step 4 with 204 and step 5 with 305
  // (value arrays 2 and 3), then step 4 with 404 and step 5 with 505 (arrays 4 and 5).
  const std::vector<float> peaks(f.begin() + 7 + 4, f.begin() + 7 + 12);
  EXPECT_EQ(peaks, (std::vector<float>{4, 204, 5, 305, 4, 404, 5, 505}));

  FreshOpen();
  // Cleared after FreshOpen, so every nonzero entry below was written back by the reader through
  // file_links.
  std::memset(flags, 0, sizeof flags);
  std::memset(values, 0, sizeof values);
  FakeSettingsView w;
  const SettingsFileReport r = LoadVCSettings(w);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(cfg.LsubAlg, 2);
  EXPECT_EQ(cfg.Inward + cfg.LeakSub + cfg.CapNorm, 3);
  // LsubAlg 2 shows at combo index 1.
  EXPECT_EQ(w.combos["combo_leaktype"], 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(flags[k][k + 2], 1) << k;
  EXPECT_EQ(values[2][4], 204);  // VCImaxT of step 4
  EXPECT_EQ(values[5][5], 505);  // VCImaxLsub of step 5
  // 909 is value 9 of step 9, the step of the last flag (7 + 2).
  EXPECT_EQ(values[9][9], 909);
  EXPECT_EQ(values[0][3], 0);  // not corrected, not stored
  EXPECT_EQ(total, 8);
  EXPECT_EQ(w.corrCount, 8);
  ExpectSampleMarks();
}

TEST_F(AnalysisSettingsTest, MEAFileRestoresThresholdsOfThePlate) {
  float thr24[24 * 16] = {};
  file_links.mea.thresholds24 = thr24;
  // 384 thresholds, starting at -20 and falling by 0.25 each, so thr24[383] is -20 - 95.75 =
  // -115.75.
  for (int i = 0; i < 24 * 16; ++i) thr24[i] = -20.0f - 0.25f * i;
  cfg.SDFWidth = 0.125f;
  cfg.SDFDt = 12.5f;
  cfg.MaxIntraB = 0.25f;
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  const std::string bytes = ReadBytes(AnalysisSettingsPath(5));
  // 24 wells x 16 electrodes x 4 bytes = 1536 bytes follow the header, with no mark floats, since
  // IgnoreNum=0.
  EXPECT_EQ(bytes.size(), 1024u + 1536u);
  EXPECT_NE(HeaderOf(bytes).find("\r\nDType=single\r\nWellNum=24\r\nElNum=16\r\nIgnoreNum=0\r\n"),
            std::string::npos);
  // Threshold 17 sits at data index 17, so the thresholds start right after the header.
  EXPECT_EQ(FloatsFrom(bytes, 1024)[17], thr24[17]);

  FreshOpen();
  // Cleared, so the checks below read only what the loader put back.
  std::fill(std::begin(thr24), std::end(thr24), 0.0f);
  FakeSettingsView w;
  EXPECT_EQ(LoadMEASettings(w).outcome, SettingsFileOutcome::Restored);
  EXPECT_EQ(thr24[0], -20.0f);
  EXPECT_EQ(thr24[383], -20.0f - 0.25f * 383);
  EXPECT_EQ(cfg.SDFWidth, 0.125f);
  EXPECT_EQ(w.edits["ed_measdfdt"], "12.5");
  EXPECT_EQ(w.labels["lab_measettings"], 0xFF0000FFu);
  // An MEA load leaves the mEPSC range menu disabled.
  EXPECT_FALSE(w.enabled["m_mepscclearroi"]);
  EXPECT_EQ(ovnb.WellNum, 24);
}

// Two recordings of one file name share the file. The file's WellNum= and
// ElNum= describe its threshold rows, not the plate in view: taken as the
// plate, a 48-well plate's file made a 24-well recording a 48-well plate,
// and the analysis took the 48-well plate's thresholds for its electrodes.
// The recording's plate stays, and the other plate's thresholds are left
// out, named and kept in the copy.
TEST_F(AnalysisSettingsTest, MEAPlateOfTheRecordingIsAuthoritative) {
  int32_t vcTotal = 0;
  LinkAnalysisStores(&vcTotal);
  rec.PlateWells = 48;
  ovnb.WellNum = 48;
  // Every threshold of the 48-well plate is -33, so a -33 read later can only come from this file.
  std::fill_n(&mea.MEAThresholds48[0][0], 48 * 16, -33.0f);
  cfg.MEASettingsChanged = 1;
  ASSERT_EQ(SaveMEASettings(), SettingsWrite::Written);
  // Another recording of the same name, a 24-well plate, finds the file:
  // its own thresholds cleared, as the open does.
  rec.PlateWells = 24;
  ovnb.WellNum = 24;
  ClearMEAThresholds();
  // The 48-well array is cleared too, so only the load could fill it again.
  std::fill_n(&mea.MEAThresholds48[0][0], 48 * 16, 0.0f);
  // Well 1, electrode 15 is the selection GetElectrodeThreshold reads.
  ovnb.SelWell = 1;
  ovnb.SelElectrode = 15;
  FakeSettingsView w;
  const SettingsFileReport r = LoadMEASettings(w);
  EXPECT_EQ(ovnb.WellNum, 24);
  EXPECT_EQ(ovnb.ElNum, 16);
  // The threshold the analysis takes for the selected electrode: none
  // stored for this plate (0), not the other plate's -33.
  float threshold = 99.0f;
  // Starts at 99 so that a call which wrote nothing would show.
  GetElectrodeThreshold(threshold);
  EXPECT_EQ(threshold, 0.0f);
  EXPECT_EQ(r.faults.size(), 1u);
  EXPECT_EQ(w.messages.size(), 1u);
  EXPECT_FALSE(r.damagedCopy.empty());
}

// ---- header rules ---------------------------------------------------------------------

TEST_F(AnalysisSettingsTest, IVLayoutOfTheCorrectedPeak) {
  // A trace of 30,000,000 samples, so that the end at 20,000,001 lies inside it.
  rec.TraceLength = 30'000'000;
  view.IgnoredCount = 2;
  view.IgnoredSections[1] = {100, 200};
  // Above 2^24 = 16,777,216, float32 steps by 2, so the odd end 20,000,001 cannot be stored
  // exactly.
  view.IgnoredSections[2] = {300, 20'000'001};
  view.RoiCount = 1;
  view.RoiRanges[1] = {500, 600};
  view.RoiTypes[1] = 4;
  iv.IVCorrVmmax[3] = 1;
  iv.IVVmMaxT[3] = 0.125f;
  iv.IVVmMax[3] = -12.5f;
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  const std::string bytes = ReadBytes(AnalysisSettingsPath(1));
  const std::string head = HeaderOf(bytes);
  // The first header lines come in a fixed order: version, HeadSize, FileCreated, Task, Data.
  EXPECT_TRUE(
      head.starts_with("** Ovantrellium 23.9.01\r\nHeadSize=1024\r\n"
                       "FileCreated=2024-03-05 14:07:09\r\nTask=1\r\nData=ignoresect;"));
  // Counts and plot codes follow Data=, then one CNum line per correction flag; only VmmaxCNum is
  // 1, for step 3.
  EXPECT_NE(head.find("\r\nIgnoreNum=2\r\nROINum=1\r\nPBox1=1\r\nPBox2=2\r\nPBox3=3\r\nPBox4=5\r\n"
                      "VrestCNum=0\r\nVmmaxCNum=1\r\nVmendCNum=0\r\n"),
            std::string::npos);
  // Defaults are written with one decimal.
  EXPECT_NE(head.find("\r\nIVResistLimit=10.0\r\nIVResistMid=-70.0\r\n"), std::string::npos);
  // Check boxes are written as True or False, and the header ends with its "**" line.
  EXPECT_TRUE(head.ends_with("\r\nSpkSpline=False\r\n**\r\n"));
  // The data are two ignored sections, one range with type 4, then step 3 with time 0.125 and step
  // 3 with value -12.5.
  EXPECT_EQ(FloatsFrom(bytes, 1024),
            (std::vector<float>{100, 200, 300, 20000001.0f, 500, 600, 4, 3, 0.125f, 3, -12.5f}));

  // No FreshOpen here: only the view and the IV store are reset before the load.
  ResetView();
  ResetIVStore();
  FakeSettingsView w;
  LoadIVSettings(w);
  EXPECT_EQ(view.IgnoredSections[2].end, 20'000'000);  // the nearest float32
  EXPECT_EQ(iv.IVCorrVmmax[3], 1);
  EXPECT_EQ(iv.IVVmMax[3], -12.5f);
  EXPECT_EQ(w.corrCount, 1);
}

TEST_F(AnalysisSettingsTest, FileWithoutMarksIs1024BytesAndLeavesTheLabelBlack) {
  cfg.MEPSCSettingsChanged = 1;
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  // With no marks and no corrections, the file is the 1024-byte header alone.
  EXPECT_EQ(ReadBytes(AnalysisSettingsPath(2)).size(), 1024u);
  // Set away from its default, so the load must overwrite it with the file's 10.0.
  cfg.MEstimNoise = 3;
  FakeSettingsView w;
  // A header-only file reports HeaderOnly and leaves the label at 0xFF000000u.
  EXPECT_EQ(LoadMEPSCSettings(w).outcome, SettingsFileOutcome::HeaderOnly);
  EXPECT_EQ(cfg.MEstimNoise, 10.0f);
  EXPECT_EQ(w.edits["ed_mepscestimnoise"], "10.0");
  EXPECT_EQ(w.labels["lab_mepscsettings"], 0xFF000000u);
}

// fault: a file that holds no section (IgnoreNum=0, ROINum=0: only the
// brain area was changed), read over the marks of the user ("Load last
// settings" switched on), applied its brain area but left the user's
// ignored sections and range of interest in force, and an mEPSC
// recording's corrected event too. The recording is left as the file says:
// no section, no range, no corrected event.
TEST_F(AnalysisSettingsTest, AFileWithoutMarksLeavesNoneOverTheUsersMarks) {
  for (int task = 1; task <= 5; ++task) {
    SCOPED_TRACE("task " + std::to_string(task));
    FreshOpen();
    // Area 2 is what the file saves; area 1 is set after the save, so the load must bring back 2.
    cfg.SelBrainArea = 2;
    // Indexed by task, with entry 0 unused, so task k marks its own file as changed.
    uint8_t* changed[] = {nullptr,
                          &cfg.IVSettingsChanged,
                          &cfg.MEPSCSettingsChanged,
                          &cfg.SpTSettingsChanged,
                          &cfg.VCSettingsChanged,
                          &cfg.MEASettingsChanged};
    *changed[task] = 1;
    // SaveAnalysisSettings picks the writer by task; with no marks set, the header must say
    // IgnoreNum=0 and ROINum=0.
    ASSERT_EQ(SaveAnalysisSettings(task), SettingsWrite::Written);
    const std::string header = HeaderOf(ReadBytes(AnalysisSettingsPath(task)));
    ASSERT_NE(header.find("\r\nIgnoreNum=0\r\nROINum=0\r\n"), std::string::npos) << header;

    cfg.SelBrainArea = 1;
    SampleMarks();
    // A corrected mEPSC event is added too, which the task-2 load must drop.
    ASSERT_TRUE(AppendMepscCorrection({3000, 2980, 3100, -20.0f, -2.0f, -3.0f}));
    FakeSettingsView w;
    LoadAnalysisSettings(task, w);
    // messages[0] is read only on failure, that is, when messages is not empty.
    EXPECT_TRUE(w.messages.empty()) << w.messages[0];
    EXPECT_EQ(cfg.SelBrainArea, 2);
    EXPECT_EQ(view.IgnoredCount, 0);
    EXPECT_EQ(view.RoiCount, 0);
    if (task == 2) {
      EXPECT_EQ(ev.EventCorrCount, 0);
    }

    // The same file without the two counts says nothing of the marks: the
    // user's stay.
    std::string bytes = ReadBytes(AnalysisSettingsPath(task));
    const size_t at = bytes.find("\r\nIgnoreNum=0\r\nROINum=0\r\n");
    // Both keys are renamed over the same 25 bytes, so the file keeps its size and layout but
    // states no count; the reader must then leave what SampleMarks sets.
    bytes.replace(at, 25, "\r\nXgnoreNum=0\r\nXOINum=0\r\n");
    std::ofstream(AnalysisSettingsPath(task), std::ios::binary) << bytes;
    SampleMarks();
    const int32_t ignored = view.IgnoredCount, ranges = view.RoiCount;
    // SampleMarks must leave at least one mark, or the checks below could not tell kept marks from
    // cleared ones.
    ASSERT_GT(ignored + ranges, 0);
    LoadAnalysisSettings(task, w);
    EXPECT_EQ(view.IgnoredCount, ignored);
    EXPECT_EQ(view.RoiCount, ranges);
  }
}

TEST_F(AnalysisSettingsTest, StarInACellTypeNameDoesNotEndTheHeader) {
  CellTypeLists();
  // A name of only stars, the same two characters as the header's end line.
  cfg.CellTypeNames[3][3] = "**";
  cfg.BrainAreaNames[3] = "Cortex *L5*";
  SelectCellType();
  iv.IVCorrVrest[2] = 1;
  iv.IVVrest[2] = -71.5f;
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  FreshOpen();
  // The names are set again after FreshOpen, so the restored selection can match them by name.
  cfg.CellTypeNames[3][3] = "**";
  cfg.BrainAreaNames[3] = "Cortex *L5*";
  FakeSettingsView w;
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::Restored);
  ExpectCellType(w);
  EXPECT_EQ(iv.IVVrest[2], -71.5f);
  EXPECT_EQ(w.corrCount, 1);
}

TEST_F(AnalysisSettingsTest, LongHeaderGrowsTheHeaderSize) {
  CellTypeLists();
  // Three names of 255 characters push the header past 1024 bytes.
  cfg.BrainAreaNames[3] = std::string(255, 'a');
  cfg.CellTypeNames[3][3] = std::string(255, 'b');
  cfg.TreatmentNames[3][2] = std::string(255, 'c');
  SelectCellType();
  open_state.ChannelMapKnown = 1;
  SampleMarks();
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  const std::string bytes = ReadBytes(AnalysisSettingsPath(1));
  // HeadSize becomes 2048, and the data start there: 2048 + 4 x 7 = 2076 bytes.
  ASSERT_NE(HeaderOf(bytes).find("\r\nHeadSize=2048\r\n"), std::string::npos);
  EXPECT_GT(HeaderOf(bytes).size(), 1024u);
  EXPECT_EQ(bytes.size(), 2048u + 4 * 7);
  // The first data float, read at offset 2048, is the first mark's start, 1000.
  EXPECT_EQ(FloatsFrom(bytes, 2048)[0], 1000.0f);
  FreshOpen();
  cfg.BrainAreaNames[3] = std::string(255, 'a');
  cfg.CellTypeNames[3][3] = std::string(255, 'b');
  cfg.TreatmentNames[3][2] = std::string(255, 'c');
  FakeSettingsView w;
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::Restored);
  ExpectCellType(w);
  ExpectSampleMarks();
}

TEST_F(AnalysisSettingsTest, FileOfAnotherTaskAppliesOnlyTheLinesAboveTask) {
  CellTypeLists();
  SelectCellType();
  SampleMarks();
  cfg.MEPSCSettingsChanged = 1;
  cfg.MEstimNoise = 4.5f;
  ASSERT_EQ(SaveMEPSCSettings(), SettingsWrite::Written);
  std::filesystem::create_directories(folder_ / "Data IV");
  // An mEPSC file copied to the IV name, so the IV reader finds Task=2 in it.
  std::filesystem::copy_file(AnalysisSettingsPath(2), AnalysisSettingsPath(1));
  FreshOpen();
  FakeSettingsView w;
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::OtherTask);
  // Lines above Task= apply whatever the task, so the area comes back. Nothing below Task= is
  // applied: no marks, the noise at its default, the label not set, and corrCount never given.
  EXPECT_EQ(cfg.SelBrainArea, 3);  // above Task=
  EXPECT_EQ(view.IgnoredCount, 0);
  EXPECT_EQ(cfg.MEstimNoise, 10.0f);
  EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF000000u);
  EXPECT_EQ(w.corrCount, -1);
}

TEST_F(AnalysisSettingsTest, Latin1HeaderFromAnAnsiCodePageLoads) {
  CellTypeLists();
  cfg.BrainAreaNames[2] = "Gro\xC3\x9Fhirn";  // "Großhirn"
  // The file holds the area name with one Latin-1 byte, and the list holds its UTF-8 form; the
  // reader must match the two.
  std::string file =
      "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nSysArea=Gro\xDF"
      "hirn\r\nTask=1\r\n**\r\n";
  file.resize(1024, '\0');
  WriteBytes(AnalysisSettingsPath(1), file);
  FakeSettingsView w;
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::HeaderOnly);
  EXPECT_EQ(cfg.SelBrainArea, 2);
}

// A recording's brain area, cell type and treatment group named with
// characters beyond the 256 of one byte come back selected when it is
// opened again. Stored one byte a character (the low 8 bits of each),
// "α-Motoneuron" came back as "±-Motoneuron" and "海马" as "wl": names of
// no entry, so the recording reopened under the first brain area with no
// cell type and no treatment group.
TEST_F(AnalysisSettingsTest, NamesBeyondOneByteACharacterSelectTheirEntriesAgain) {
  // The names are built by one lambda, so they are the same before the save and after FreshOpen.
  const auto lists = [] {
    CellTypeLists();
    cfg.BrainAreaNames[3] =
        "R\xC3\xBC"
        "ckenmark \xE2\x80\x93 Vorderhorn";                 // "Rückenmark – Vorderhorn"
    cfg.CellTypeNames[3][3] = "\xCE\xB1-Motoneuron";        // "α-Motoneuron"
    cfg.TreatmentNames[3][2] = "\xE6\xB5\xB7\xE9\xA9\xAC";  // "海马"
  };
  lists();
  SelectCellType();
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);

  FreshOpen();
  lists();
  FakeSettingsView w;
  // No marks were set, so the file is header only.
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::HeaderOnly);
  ExpectCellType(w);
  EXPECT_TRUE(w.messages.empty());
}

// fault: the header was decoded as a whole: one byte that is not UTF-8 in
// any line (a date edited by hand) turned the UTF-8 names of the others
// into Latin-1 text, which matched no entry: brain area and cell type fell
// back to "* Empty *" without a word. Each line is decoded on its own.
TEST_F(AnalysisSettingsTest, EachHeaderLineIsDecodedOnItsOwn) {
  const struct {
    const char* name;
    std::string created, area, cell;  // the bytes of the three lines
  } cases[] = {
      {"a date that is not UTF-8", "2024-03-05 M\xE4rz", "Gro\xC3\x9Fhirn", "K\xC3\xB6rnerzelle"},
      {"a name that is not UTF-8", "2024-03-05 M\xC3\xA4rz", "Gro\xDFhirn", "K\xC3\xB6rnerzelle"},
      {"no line UTF-8", "2024-03-05 M\xE4rz", "Gro\xDFhirn", "K\xF6rnerzelle"},
  };
  // Each case puts Latin-1 bytes in one or more of the three lines. In every case the UTF-8 lines
  // must still match their entries, and the Latin-1 ones must be read as Latin-1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nFileCreated=" + c.created +
                       "\r\nSysArea=" + c.area + "\r\nCellType=" + c.cell + "\r\nTask=1\r\n**\r\n";
    file.resize(1024, '\0');
    WriteBytes(AnalysisSettingsPath(1), file);
    FreshOpen();
    cfg.BrainAreaNames[3] = "Gro\xC3\x9Fhirn";       // "Großhirn"
    cfg.CellTypeNames[3][3] = "K\xC3\xB6rnerzelle";  // "Körnerzelle"
    FakeSettingsView w;
    EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::HeaderOnly);
    EXPECT_EQ(cfg.SelBrainArea, 3);
    EXPECT_EQ(cfg.SelCellType[3], 3);
    EXPECT_TRUE(w.messages.empty());
  }
}

// fault: a file whose first bytes were a UTF-8 byte-order mark (an editor
// that saves "UTF-8 with BOM") was taken for no settings file: nothing of it
// was applied, and the next save wrote over its marks and corrections. The
// mark is skipped; the header and HeadSize count from the byte after it.
TEST_F(AnalysisSettingsTest, FileStartingWithAByteOrderMarkIsRead) {
  SampleMarks();
  CorrectedPeakOfStep3();
  cfg.IVSpNumLimit = 11;
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  const std::string written = ReadBytes(AnalysisSettingsPath(1));
  // Three mark bytes go in front, so every offset, HeadSize included, now sits three bytes later
  // than written.
  WriteBytes(AnalysisSettingsPath(1), "\xEF\xBB\xBF" + written);

  FreshOpen();
  FakeSettingsView w;
  const SettingsFileReport r = LoadIVSettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  EXPECT_TRUE(w.messages.empty()) << w.messages.front();
  EXPECT_EQ(cfg.IVSpNumLimit, 11);
  ExpectSampleMarks();
  ExpectCorrectedPeakOfStep3();
  EXPECT_EQ(w.corrCount, 1);
  EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF0000FFu);
}

// fault: a cell-type name holding "*" ended the header at that character:
// the lines after it, the correction count and the sections were lost (and
// gone from the file at the next save). The header ends at its "**" line.
TEST_F(AnalysisSettingsTest, NameHoldingAStarDoesNotEndTheHeader) {
  CellTypeLists();
  cfg.CellTypeNames[3][3] = "Stellate *L4*";
  SelectCellType();
  cfg.IVResistLimit = 12.5f;
  SampleMarks();
  CorrectedPeakOfStep3();
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  // The name is written as it is, stars and all, on its own header line.
  ASSERT_NE(HeaderOf(ReadBytes(AnalysisSettingsPath(1))).find("\r\nCellType=Stellate *L4*\r\n"),
            std::string::npos);
  FreshOpen();
  cfg.CellTypeNames[3][3] = "Stellate *L4*";
  FakeSettingsView w;
  const SettingsFileReport r = LoadIVSettings(w);
  EXPECT_EQ(r.outcome, SettingsFileOutcome::Restored);
  EXPECT_TRUE(w.messages.empty()) << w.messages.front();
  ExpectCellType(w);
  EXPECT_EQ(cfg.IVResistLimit, 12.5f);
  ExpectSampleMarks();
  ExpectCorrectedPeakOfStep3();
  EXPECT_EQ(w.corrCount, 1);
}

TEST_F(AnalysisSettingsTest, MissingFileChangesNothing) {
  FakeSettingsView w;
  // A missing SpT file sets no label at all, while a missing IV file sets its label to
  // 0xFF000000u.
  EXPECT_EQ(LoadSpTSettings(w).outcome, SettingsFileOutcome::Missing);
  EXPECT_TRUE(w.labels.empty());
  EXPECT_EQ(LoadIVSettings(w).outcome, SettingsFileOutcome::Missing);
  EXPECT_EQ(w.labels["lab_ivsettings"], 0xFF000000u);
}

TEST_F(AnalysisSettingsTest, OnlyAChangedRecordingIsWritten) {
  SampleMarks();
  for (int task = 1; task <= 5; ++task) {
    SCOPED_TRACE(task);
    // Every changed flag is set each round, so the Unchanged result can only come from
    // BeginRecordingSettings.
    cfg.IVSettingsChanged = cfg.MEPSCSettingsChanged = cfg.SpTSettingsChanged =
        cfg.VCSettingsChanged = cfg.MEASettingsChanged = 1;
    settings_paths.DataFileDate.clear();
    // After this call the next save writes nothing, even though every changed flag was just set.
    BeginRecordingSettings(task, folder_);               // a recording that is only looked at
    EXPECT_EQ(settings_paths.DataFileDate.size(), 19u);  // yyyy-mm-dd hh:mm:ss
    EXPECT_EQ(SaveAnalysisSettings(task), SettingsWrite::Unchanged);
    EXPECT_FALSE(std::filesystem::exists(AnalysisSettingsPath(task)));
  }
  // Once data is loaded and the SpT flag is set again, leaving the recording writes its file; with
  // SaveSettings at 0 it writes nothing.
  rec.DataLoaded = 1;
  cfg.CurrentTask = 3;
  cfg.SpTSettingsChanged = 1;
  EXPECT_EQ(LeaveRecordingSettings(), SettingsWrite::Written);
  cfg.SaveSettings = 0;
  EXPECT_EQ(LeaveRecordingSettings(), SettingsWrite::Unchanged);
}

TEST_F(AnalysisSettingsTest, FailedWriteKeepsThePreviousFile) {
  SampleMarks();
  cfg.IVSettingsChanged = 1;
  ASSERT_EQ(SaveIVSettings(), SettingsWrite::Written);
  const std::string old = ReadBytes(AnalysisSettingsPath(1));
  // A directory at the temporary name makes the write fail, and the file saved before must keep
  // its bytes.
  std::filesystem::create_directory(TemporaryPathFor(AnalysisSettingsPath(1)));
  // The view is changed, so the failed save had something new to write.
  view.IgnoredCount = 0;
  EXPECT_EQ(SaveIVSettings(), SettingsWrite::Failed);
  EXPECT_EQ(ReadBytes(AnalysisSettingsPath(1)), old);
}

}  // namespace
}  // namespace ovn::testing

namespace ovn::testing {
namespace {

// A header-only file of `task` with the given lines after Task=.
void WriteHeaderFile(int task, const std::vector<std::string>& lines) {
  // An MEA file always holds the thresholds of its plate (24 wells of 16).
  const bool mea = task == 5;
  // Task 5 headers add meavth to Data= and WellNum and ElNum lines, and are padded to 1024 + 1536
  // bytes of zero thresholds. The other tasks get a 1024-byte header with no data.
  std::string file = "** Ovantrellium 23.9.01\r\nHeadSize=1024\r\nTask=" + std::to_string(task) +
                     "\r\nData=ignoresect;roisect;roitype;" + (mea ? "meavth;" : "") + "\r\n" +
                     (mea ? "WellNum=24\r\nElNum=16\r\n" : "");
  // Lines are joined with CRLF; a line holding a lone LF keeps it, which one case relies on.
  for (const std::string& l : lines) file += l + "\r\n";
  file += "**\r\n";
  file.resize(mea ? 1024 + 4 * 24 * 16 : 1024, '\0');
  WriteBytes(AnalysisSettingsPath(task), file);
}

// One table row: a label for SCOPED_TRACE, the task whose file is written, its header lines after
// Task=, and the checks run after the load.
struct HeaderCase {
  const char* name;
  int task;
  std::vector<std::string> lines;
  std::function<void(const FakeSettingsView&)> check;
};

TEST_F(AnalysisSettingsTest, HeaderLinesFollowTheirRules) {
  const std::vector<HeaderCase> cases = {
      {"MAlgorithm 7 selects algorithm 1",
       2,
       {"MAlgorithm=3", "MAlgorithm=7"},
       [](const FakeSettingsView& w) {
         // A later line of a key overrides an earlier one: out-of-range 7 gives algorithm 1, not
         // the earlier 3.
         EXPECT_EQ(cfg.MAlgorithm, 1);
         EXPECT_EQ(w.combos.at("combo_mepscalg"), 0);
       }},
      {"MSmoothOrder 12 touches nothing",
       2,
       {"MSmoothOrder=3", "MSmoothOrder=12"},
       [](const FakeSettingsView& w) {
         // 12 is rejected, which leaves the 3 of the line before.
         EXPECT_EQ(cfg.MSmoothOrder, 3);
         EXPECT_EQ(w.edits.at("ed_mepscsmooth"), "3");
       }},
      {"MEstimNoiseAllowed is not read",
       2,
       {"MEstimNoiseAllowed=False"},
       [](const FakeSettingsView& w) {
         // The key is passed over: the default 1 stays and no check box is touched.
         EXPECT_EQ(cfg.MEstimNoiseAllowed, 1);
         EXPECT_FALSE(w.checks.contains("cb_estimmepscnoise"));
       }},
      {"MBiExponent off swaps 106 and 107 back",
       2,
       {"PBox1=106", "PBox2=107", "PBox3=101", "MBiExponent=False"},
       [](const FakeSettingsView& w) {
         // With MBiExponent off, 106 and 107 both become 105, 101 stays, and boxes 1 and 2 are
         // autoscaled.
         EXPECT_EQ(PlotCode(2, 1), 105);
         EXPECT_EQ(PlotCode(2, 2), 105);
         EXPECT_EQ(PlotCode(2, 3), 101);
         EXPECT_EQ(w.autoscaled, (std::vector<int>{1, 2}));
         EXPECT_TRUE(w.enabled.at("m_mepscdecaytau"));
       }},
      {"amplitude histogram keeps the area histogram five-fold",
       2,
       {"MAmpHstMax=40.00", "MAmpHstBin=2.00"},
       [](const FakeSettingsView& w) {
         // 40 x 5 = 200 and 2 x 5 = 10.
         EXPECT_EQ(cfg.AreaHstMax, 200.0f);
         EXPECT_EQ(cfg.AreaHstBin, 10.0f);
         EXPECT_EQ(w.edits.at("ed_amphistbin"), "2.00");
       }},
      {"LsubAlg 7 gives 1",
       4,
       {"LsubAlg=7"},
       [](const FakeSettingsView& w) {
         // Out of range, 7 falls back to 1, combo index 0.
         EXPECT_EQ(cfg.LsubAlg, 1);
         EXPECT_EQ(w.combos.at("combo_leaktype"), 0);
       }},
      {"LsubAlg that does not parse gives 1",
       4,
       {"LsubAlg=2", "LsubAlg=two"},
       [](const FakeSettingsView&) { EXPECT_EQ(cfg.LsubAlg, 1); }},
      {"lower-case true unticks",
       3,
       {"ISIHistParzen=true", "MinSpInB=05"},
       [](const FakeSettingsView& w) {
         // Only "True" ticks; "true" unticks, and "05" parses as 5.
         EXPECT_EQ(cfg.ISIHistParzen, 0);
         EXPECT_FALSE(w.checks.at("cb_isihistparzen"));
         EXPECT_EQ(cfg.MinSpInB, 5);
       }},
      {"check boxes neither True nor False untick",
       1,
       {"Fit2Resist=yes", "SpCountWeight=true"},
       [](const FakeSettingsView&) {
         EXPECT_EQ(cfg.Fit2Resist, 0);
         EXPECT_EQ(cfg.SpCountWeight, 0);
       }},
      {"amplitude limits box as a digit unticks",
       2,
       {"MAmpTh=1"},
       [](const FakeSettingsView& w) {
         // The digit 1 is not True, so the box is unticked.
         EXPECT_EQ(cfg.MAmpTh, 0);
         EXPECT_FALSE(w.checks.at("cb_ampth"));
       }},
      {"MinSpInB shows the file's text unchanged",
       3,
       {"MinSpInB=05"},
       [](const FakeSettingsView& w) {
         EXPECT_EQ(cfg.MinSpInB, 5);
         // The edit shows "05" as written, while cfg holds 5.
         EXPECT_EQ(w.edits.at("ed_sptmininbspnum"), "05");
       }},
      // fault: a line ended by LF alone ran into the next, and both were lost.
      {"a line ended by LF alone is a line",
       1,
       {"IVResistMid=-60\nIVVsagMid=-65"},
       [](const FakeSettingsView&) {
         // The lone LF splits the two keys, and both are applied.
         EXPECT_EQ(cfg.IVResistMid, -60.0f);
         EXPECT_EQ(cfg.IVVsagMid, -65.0f);
       }},
      {"a channel key without a channel number is passed over without a word",
       1,
       {"VmChx=0"},
       [](const FakeSettingsView&) { EXPECT_EQ(open_state.ChannelMapKnown, 0); }},
      {"SDFWidth keeps the file's value",
       3,
       {"SDFWidth=0.1234", "SDFDt=20.00", "BinISIH=10.00"},
       [](const FakeSettingsView& w) {
         // cfg keeps 0.1234 while the edit rounds it to "0.12"; 20.00 and 10.00 show with one
         // decimal.
         EXPECT_EQ(cfg.SDFWidth, 0.1234f);
         EXPECT_EQ(w.edits.at("ed_sptsdfw"), "0.12");
         EXPECT_EQ(w.edits.at("ed_sptsdfdt"), "20.0");
         EXPECT_EQ(w.edits.at("ed_sptbinisihist"), "10.0");
       }},
      {"values that do not parse keep the settings",
       1,
       {"IVCSpikeLimit=50.0", "IVResistLimit=12,5", "IVSpNumLimit=x", "IVVsagMid=-60"},
       [](const FakeSettingsView& w) {
         // "12,5" and "x" do not parse, so the defaults 10.0 and 8 stay and their edits are not
         // touched.
         EXPECT_EQ(cfg.IVCSpikeLimit, 50.0f);  // the lines around them are applied
         EXPECT_EQ(cfg.IVVsagMid, -60.0f);
         EXPECT_EQ(cfg.IVResistLimit, 10.0f);
         EXPECT_EQ(cfg.IVSpNumLimit, 8);
         EXPECT_FALSE(w.edits.contains("ed_ivresistlimit"));
       }},
      {"SDFWidth beyond its edit's limits is taken as read",
       3,
       {"MinSpInB=05", "SDFWidth=1e38", "SDFDt=-5"},
       [](const FakeSettingsView& w) {
         // Neither value is clamped: 1e38 and -5 are kept as read.
         EXPECT_EQ(cfg.SDFWidth, 1e38f);
         EXPECT_EQ(cfg.SDFDt, -5.0f);  // the density takes its start step
         EXPECT_EQ(cfg.MinSpInB, 5);
         EXPECT_EQ(w.edits.at("ed_sptsdfdt"), "-5.0");
       }},
      {"-70 shows as -70.0",
       1,
       {"IVResistMid=-70"},
       [](const FakeSettingsView& w) { EXPECT_EQ(w.edits.at("ed_resistmidpoint"), "-70.0"); }},
      {"CorrNum of an MEA file changes nothing",
       5,
       {"CorrNum=5", "SDFDt=20.00"},
       [](const FakeSettingsView& w) {
         // CorrNum in an MEA file sets no correction count and gives the view none.
         EXPECT_EQ(ev.EventCorrCount, 0);
         EXPECT_EQ(w.corrCount, -1);
         EXPECT_EQ(w.edits.at("ed_measdfdt"), "20.0");
       }},
      {"area not in the list selects the first entry",
       1,
       {"SysArea=Thalamus", "CellType=Pyramidal"},
       [](const FakeSettingsView& w) {
         // Thalamus is not listed, so area 1 is selected, combo index 0.
         EXPECT_EQ(cfg.SelBrainArea, 1);
         EXPECT_EQ(w.combos.at("combo_brainarea"), 0);
       }},
      {"cell type the area does not hold",
       2,
       {"SysArea=Twin", "CellType=Basket", "TreatGr=KO"},
       [](const FakeSettingsView& w) {
         // Twin names areas 2 and 3, and the later, 3, is taken. Basket is no cell type of area 3,
         // so the cell type falls back to 1, while KO selects treatment 2.
         EXPECT_EQ(cfg.SelBrainArea, 3);
         EXPECT_EQ(cfg.SelCellType[3], 1);
         EXPECT_EQ(cfg.SelTreatment[3], 2);
         EXPECT_EQ(w.combos.at("combo_treatment"), 1);
       }},
      {"the later of two equal names wins",
       1,
       {"SysArea=Twin"},
       [](const FakeSettingsView&) { EXPECT_EQ(cfg.SelBrainArea, 3); }},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshOpen();
    // Areas 2 and 3 share the name Twin in every case; only the cases naming Twin use it.
    cfg.BrainAreaNames[2] = cfg.BrainAreaNames[3] = "Twin";
    WriteHeaderFile(c.task, c.lines);
    FakeSettingsView w;
    // The MEA reader always reads its sections (the thresholds).
    const SettingsFileReport r = LoadAnalysisSettings(c.task, w);
    // MEA files always hold thresholds, so task 5 reports Restored and the other tasks HeaderOnly.
    EXPECT_EQ(r.outcome,
              c.task == 5 ? SettingsFileOutcome::Restored : SettingsFileOutcome::HeaderOnly);
    // Lines passed over, and names the lists do not hold, leave no word.
    EXPECT_TRUE(w.messages.empty()) << w.messages.front();
    // No case damages the file, so none leaves a copy.
    EXPECT_TRUE(r.damagedCopy.empty());
    c.check(w);
    EXPECT_TRUE(w.unguarded.empty()) << w.unguarded.front();
  }
}

TEST_F(AnalysisSettingsTest, PlotCodesOnlyWithLoadPbox) {
  WriteHeaderFile(3, {"PBox1=210", "PBox4=215"});
  FakeSettingsView w;
  LoadSpTSettings(w);
  // Before LoadPbox is set, the PBox lines are passed over, and box 1 keeps 201.
  EXPECT_EQ(PlotCode(3, 1), 201);
  cfg.LoadPbox = 1;
  LoadSpTSettings(w);
  // With LoadPbox set, both PBox lines are applied.
  EXPECT_EQ(PlotCode(3, 1), 210);
  EXPECT_EQ(PlotCode(3, 4), 215);
}

}  // namespace
}  // namespace ovn::testing

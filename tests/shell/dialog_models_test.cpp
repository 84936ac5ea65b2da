#include "shell/dialog_models.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "readers/open/open_recording.h"

namespace ovn {
namespace {

class DialogModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitShared();
    InitPanelRecords();
    ResetRecordingStore();
    open_state.ChannelMapKnown = 0;
    acquisition = AcquisitionMemory{};
  }
};

// ---- acquisition settings ----

TEST_F(DialogModelsTest, ShowingTheAcquisitionDialogFillsItFromTheRecording) {
  const struct {
    double interval;
    const char* shown;
  } rates[] = {{0.00005, "20000"}, {1.0 / 3.0, "3"}, {0, "20000"}, {1e-4, "10000"}};
  for (const auto& r : rates) {
    rec.SampleInterval = r.interval;
    AcquisitionForm f;
    AcquisitionFormShow(f);
    EXPECT_EQ(f.samplingRate, r.shown) << r.interval;
  }
  rec.ChannelCount = 2;
  rec.VmChannel[0] = 1;
  rec.ImChannel[0] = 0;
  acquisition.VoltageUnitScale[1] = 0.001;
  acquisition.CurrentUnitScale[0] = 1000;
  acquisition.CurrentMultiplier = 0.5;
  AcquisitionForm f;
  AcquisitionFormShow(f);
  EXPECT_EQ(f.channelsIndex, 1);
  EXPECT_EQ(f.signal[0], 1);
  EXPECT_EQ(f.unit[0], 4);  // nA
  EXPECT_EQ(f.signal[1], 0);
  EXPECT_EQ(f.unit[1], 1);  // µV
  EXPECT_EQ(f.multiplier[0], "5.0E-01");
  EXPECT_EQ(f.multiplier[1], "1.0E+00");
  EXPECT_EQ(f.multiplier[2], "1.0");  // another signal keeps its text
  EXPECT_TRUE(AcquisitionRowEnabled(f, 1));
  EXPECT_FALSE(AcquisitionRowEnabled(f, 2));
}

TEST_F(DialogModelsTest, AcquisitionOkSetsTheRolesOfTheEnabledRowsOnly) {
  rec.SampleInterval = 1e-4;
  AcquisitionForm f;
  f.channelsIndex = 1;  // two channels: rows 2 and 3 are ignored
  f.signal[0] = 0;
  f.signal[1] = 0;  // two potential rows: the later one wins
  f.signal[2] = 1;
  f.unit[1] = 1;
  f.samplingRate = "abc";
  EXPECT_FALSE(AcquisitionOk(f));
  EXPECT_EQ(rec.ChannelCount, 2);  // stored before the rate was refused
  EXPECT_EQ(rec.SampleInterval, 1e-4);
  EXPECT_EQ(open_state.ChannelMapKnown, 0);
  f.samplingRate = "0";
  EXPECT_TRUE(AcquisitionOk(f));
  EXPECT_EQ(rec.SampleInterval, 1e-4);  // a rate of 0 keeps the interval
  EXPECT_EQ(rec.VmChannel[0], 1);
  EXPECT_EQ(rec.ImChannel[0], kNoChannel);
  EXPECT_EQ(acquisition.VoltageUnitScale[1], 0.001);
  EXPECT_EQ(open_state.ChannelMapKnown, 1);
  f.samplingRate = "25000";
  f.unit[1] = 2;  // "V" leaves the stored scale
  EXPECT_TRUE(AcquisitionOk(f));
  EXPECT_DOUBLE_EQ(rec.SampleInterval, 4e-5);
  EXPECT_EQ(acquisition.VoltageUnitScale[1], 0.001);
}

// A click on OK over a loaded recording with every control as shown stores
// nothing (the dialog then closes as Cancel does): no channel map, no
// interval. Any control changed, or the dialog shown with nothing loaded (an
// open asking for a layout), is an OK that stores the layout; the rate left
// as shown keeps the interval read from the file (100 us, shown as 10000
// Hz, whose inverse is another double; a recording without one takes the
// rate shown), a rate typed sets it, one that does not parse keeps the
// dialog open.
TEST_F(DialogModelsTest, AnOkWithEveryControlAsShownOverARecordingChangesNothing) {
  static constexpr double fileInterval = 100 * 1e-6;
  ASSERT_NE(fileInterval, 1.0 / 10000);
  using R = AcquisitionOkResult;
  const struct {
    bool loaded;
    void (*change)(AcquisitionForm&);
    R result;
    double interval;
    uint8_t mapKnown;
    double intervalBefore = fileInterval;
  } cases[] = {
      {true, [](AcquisitionForm&) {}, R::Unchanged, fileInterval, 0},
      {true, [](AcquisitionForm& f) { f.samplingRate = "4"; }, R::Confirmed, 0.25, 1},
      {true, [](AcquisitionForm& f) { f.unit[1] = 4; }, R::Confirmed, fileInterval, 1},
      {true, [](AcquisitionForm& f) { f.multiplier[0] = "2.0E+00"; }, R::Confirmed, fileInterval,
       1},
      {true, [](AcquisitionForm& f) { f.samplingRate = "abc"; }, R::StaysOpen, fileInterval, 0},
      {false, [](AcquisitionForm&) {}, R::Confirmed, 1.0 / 10000, 1},
      // A recording without an interval (a spike-time list): the rate the
      // dialog shows is taken.
      {true, [](AcquisitionForm& f) { f.unit[1] = 4; }, R::Confirmed, 1.0 / 20000, 1, 0},
  };
  for (const auto& c : cases) {
    rec.DataLoaded = c.loaded ? 1 : 0;
    rec.SampleInterval = c.intervalBefore;
    rec.ChannelCount = 2;
    rec.VmChannel[0] = 0;
    rec.ImChannel[0] = 1;
    open_state.ChannelMapKnown = 0;
    acquisition = AcquisitionMemory{};
    AcquisitionForm f;
    AcquisitionFormShow(f);
    c.change(f);
    SCOPED_TRACE(f.samplingRate + (c.loaded ? ", loaded" : ", nothing loaded"));
    EXPECT_EQ(AcquisitionOkClicked(f), c.result);
    EXPECT_EQ(rec.SampleInterval, c.interval);
    EXPECT_EQ(open_state.ChannelMapKnown, c.mapKnown);
    EXPECT_EQ(rec.ChannelCount, 2);
    EXPECT_EQ(rec.VmChannel[0], 0);
    EXPECT_EQ(rec.ImChannel[0], 1);
  }
}

TEST_F(DialogModelsTest, MultiplierEditsStoreNumbersAndShowTheStoredValue) {
  AcquisitionForm f;
  f.multiplier[0] = "2";
  AcquisitionMultiplierChanged(f, 0);
  EXPECT_EQ(acquisition.VoltageMultiplier, 2.0);
  EXPECT_EQ(f.multiplier[0], "2.0E+00");
  f.multiplier[1] = "x";
  AcquisitionMultiplierChanged(f, 1);
  EXPECT_EQ(f.multiplier[1], "1.0E+00");
  f.multiplier[2] = "7";
  AcquisitionMultiplierChanged(f, 2);  // extracellular: not stored, text kept
  EXPECT_EQ(f.multiplier[2], "7");
  EXPECT_EQ(MultiplierText(1234.0), "1.2E+03");
}

// ---- cell-type lists ----

class CellTypeEditorTest : public DialogModelsTest {
 protected:
  void SetUp() override {
    DialogModelsTest::SetUp();
    cfg.BrainAreaCount = 4;
    for (int a = 1; a <= 4; ++a) {
      cfg.BrainAreaNames[a] = "A" + std::to_string(a);
      cfg.CellTypeCount[a] = 2;
      cfg.CellTypeNames[a][1] = "* Empty *";
      cfg.CellTypeNames[a][2] = "C" + std::to_string(a);
      cfg.TreatmentCount[a] = 1;
      cfg.TreatmentNames[a][1] = "T" + std::to_string(a);
    }
    cfg.AcuteTreatCount = 2;
    cfg.AcuteTreatNames[1] = "None";
    cfg.AcuteTreatNames[2] = "ROI1";
    e.Show();
  }
  CellTypeEditor e;
};

TEST_F(CellTypeEditorTest, ShowingSelectsTheFirstArea) {
  EXPECT_EQ(e.selArea, 1);
  EXPECT_EQ(e.edit[1], "A1");
  EXPECT_EQ(e.edit[2], "* Empty *");
  EXPECT_EQ(e.edit[4], "None");
  EXPECT_EQ(e.Items(1).size(), 4u);
  EXPECT_TRUE(e.removeChangeEnabled);
}

TEST_F(CellTypeEditorTest, AddingAnAreaCreatesItsEmptyListsAndSelectsIt) {
  e.activeList = 1;
  e.edit[1] = "Hippocampus";
  e.Add();
  EXPECT_EQ(e.areaCount, 5);
  EXPECT_EQ(e.selArea, 5);
  EXPECT_EQ(e.Items(2), std::vector<std::string>{"* Empty *"});
  EXPECT_EQ(e.Items(3), std::vector<std::string>{"* Empty *"});
  for (const char* refused : {"", "* Empty *"}) {
    e.edit[1] = refused;
    e.Add();
    EXPECT_EQ(e.areaCount, 5) << refused;
  }
  e.activeList = 2;
  e.edit[2] = std::string(300, 'x');
  for (int k = 0; k < 40; ++k) e.Add();
  EXPECT_EQ(e.cellTypeCount[5], 32);  // a 33rd cell type is refused
  EXPECT_EQ(e.cellTypeNames[5][32].size(), 255u);
}

// fault: a name was cut at 255 bytes: 300 "ü" became 127 of them and half
// a character, a byte that is not UTF-8, written so into the settings file.
// Names are cut at 255 characters, in every list, by "Add" and by "Change".
TEST_F(CellTypeEditorTest, NamesAreCutAt255Characters) {
  std::string umlauts, kept;
  for (int k = 0; k < 300; ++k) umlauts += "\xC3\xBC";
  for (int k = 0; k < 255; ++k) kept += "\xC3\xBC";
  const auto name = [&](int list) -> const std::string& {
    switch (list) {
      case 1:
        return e.areaNames[e.areaCount];
      case 2:
        return e.cellTypeNames[e.selArea][e.cellTypeCount[e.selArea]];
      case 3:
        return e.treatmentNames[e.selArea][e.treatmentCount[e.selArea]];
      default:
        return e.acuteNames[e.acuteCount];
    }
  };
  for (int list = 1; list <= 4; ++list) {
    SCOPED_TRACE(list);
    e.activeList = list;
    e.edit[list] = umlauts;
    e.Add();
    EXPECT_EQ(name(list), kept);
    // Change the entry just added, now with 300 ASCII characters and then
    // with "ü"s again.
    const int last = list == 1   ? e.areaCount
                     : list == 2 ? e.cellTypeCount[e.selArea]
                     : list == 3 ? e.treatmentCount[e.selArea]
                                 : e.acuteCount;
    e.SelectItem(list, last - 1);
    e.activeList = list;
    e.edit[list] = std::string(300, 'x');
    e.Change();
    EXPECT_EQ(name(list), std::string(255, 'x'));
    e.edit[list] = "a" + umlauts;
    e.Change();
    EXPECT_EQ(name(list), "a" + kept.substr(0, kept.size() - 2));
  }
}

TEST_F(CellTypeEditorTest, RemovingAnAreaMovesTheLaterAreasWithTheirLists) {
  e.SelectItem(1, 1);  // area 2
  e.activeList = 1;
  e.Remove();
  EXPECT_EQ(e.Items(1), (std::vector<std::string>{"A1", "A3", "A4"}));
  EXPECT_EQ(e.cellTypeNames[2][2], "C3");
  EXPECT_EQ(e.treatmentNames[3][1], "T4");
  EXPECT_EQ(e.cellTypeCount[4], 0);
  EXPECT_EQ(e.selArea, 2);
  EXPECT_EQ(e.edit[1], "A3");
  EXPECT_EQ(e.acuteCount, 2);
  // The first entry of any list stays.
  e.SelectItem(1, 0);
  e.Remove();
  EXPECT_EQ(e.areaCount, 3);
  e.activeList = 2;
  e.Remove();
  EXPECT_EQ(e.cellTypeCount[1], 2);
}

TEST_F(CellTypeEditorTest, ChangeRenamesTheSelectedEntryAndOnlyOkWritesBack) {
  e.activeList = 2;
  e.edit[2] = "Pyramidal";
  e.Change();  // the first "* Empty *" entry may be renamed
  EXPECT_EQ(e.cellTypeNames[1][1], "Pyramidal");
  e.SelectItem(4, 1);
  e.activeList = 4;
  e.Remove();
  EXPECT_EQ(e.acuteCount, 1);
  EXPECT_EQ(cfg.CellTypeNames[1][1], "* Empty *");  // cancel: nothing written
  EXPECT_EQ(cfg.AcuteTreatCount, 2);
  e.Show();
  EXPECT_EQ(e.cellTypeNames[1][1], "* Empty *");
  EXPECT_EQ(e.activeList, 4);  // the active list is kept between showings
  e.activeList = 2;
  e.edit[2] = "Pyramidal";
  e.Change();
  e.Ok();
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(cfg.CellTypeNames[1][1], "Pyramidal");
}

// An OK after edits that leave every list as it was (a name changed and
// changed back) is no OK: the combos keep their selection. A change that
// stays is one.
TEST_F(CellTypeEditorTest, AnOkThatChangesNoListIsNoOk) {
  e.Ok();
  EXPECT_FALSE(e.ok);
  e.activeList = 2;
  e.edit[2] = "Pyramidal";
  e.Change();
  e.edit[2] = "* Empty *";
  e.Change();
  e.Ok();
  EXPECT_FALSE(e.ok);
  e.edit[2] = "Pyramidal";
  e.Change();
  e.Ok();
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(cfg.CellTypeNames[1][1], "Pyramidal");
}

// ---- colours and about box ----

TEST_F(DialogModelsTest, ColourItemsWriteTheirPanels) {
  ApplyColour(4, 0x123456);
  EXPECT_EQ(Panel(kZoomPanel).BackColor, 0xFF123456u);
  EXPECT_EQ(Panel(kSpikePanel).BackColor, 0xFF123456u);
  EXPECT_EQ(ColourOfItem(4), 0xFF123456u);
  EXPECT_NE(Panel(kFullPanel).BackColor, 0xFF123456u);
  const uint32_t axis9 = Panel(9).AxisColor;
  ApplyColour(6, 0xFF00FF00);
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(Panel(p).AxisColor, 0xFF00FF00u) << p;
  EXPECT_EQ(Panel(9).AxisColor, axis9);
  ApplyColour(0, 0xFFFF0000);
  EXPECT_EQ(cfg.TraceColorIV, 0xFFFF0000u);
  ApplyColour(8, 0xFF0000FF);  // no item: nothing written
  EXPECT_EQ(ColourOfItem(8), 0u);
}

TEST_F(DialogModelsTest, AboutTextListsTheCapacities) {
  EXPECT_EQ(AboutVersionLine(), "Vuvuv clamp data analysis - 64 bit v. 23.9.01");
  const std::string text = AboutCapacityText();
  EXPECT_EQ(text.rfind("Maximum number of samples per IV step:  128 k\r\n", 0), 0u);
  EXPECT_NE(text.find("Maximum number of correctable EPSCs/spikes:  8192\r\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
}

}  // namespace
}  // namespace ovn

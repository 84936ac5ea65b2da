// The main menu table, its option toggles, the key handler and the custom
// filename filter dialog's model.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "shell/fake_view.h"
#include "shell/filter_dialog.h"
#include "shell/tasks.h"

namespace ovn {
namespace {

using testing::FakeView;

TEST(MenuTest, ItemsInMenuOrderWithTheirCaptions) {
  const auto items = MainMenuItems();
  // The count is exact, so adding or removing any main menu item changes this test.
  ASSERT_EQ(items.size(), 26u);
  std::set<std::string> names;
  // A name already in the set makes insert return false, so each repeated name fails once and is
  // printed.
  for (const MenuItemDef& d : items) EXPECT_TRUE(names.insert(d.name).second) << d.name;
  struct Case {
    MenuCommand c;
    const char* menu;
    const char* name;
    const char* caption;
    bool checkable;
    bool separator;
  };
  // A sample of items, not every one: each row fixes the menu an item sits in, its name, its
  // caption with the accelerator's "&", whether it can be checked and whether a separator comes
  // before it.
  const Case cases[] = {
      {MenuCommand::FileOpen, "&File", "m_fileopen", "&Open data file...", false, false},
      {MenuCommand::AcquisitionSettings, "&File", "m_chsettings", "Ac&quisition settings...", false,
       true},
      {MenuCommand::CustomFilenames, "&File", "m_customfilenames", "&Custom filenames...", false,
       false},
      {MenuCommand::SaveSettings, "&File", "m_savesettings", "&Autosave analysis settings", true,
       false},
      {MenuCommand::Exit, "&File", "m_exit", "E&xit", false, true},
      {MenuCommand::TaskMEA, "&Tasks", "m_mea", "M&EA traces", true, false},
      {MenuCommand::RunBatch, "&Tasks", "m_runbatch", "Run &batch analysis", false, false},
      {MenuCommand::AddToBatch, "&Options", "m_addtobatch", "Add name to &batch file", true, false},
      {MenuCommand::CustomColors, "&Options", "m_customcolor", "Customize colors...", false, false},
      {MenuCommand::About, "&Help", "m_about", "&About...", false, false},
  };
  for (const Case& c : cases) {
    const MenuItemDef* d = FindMenuItem(c.c);
    // ASSERT stops the case on a command with no item, before the null pointer is read.
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_STREQ(d->menu, c.menu);
    EXPECT_STREQ(d->name, c.name);
    EXPECT_STREQ(d->caption, c.caption);
    EXPECT_EQ(d->checkable, c.checkable) << c.name;
    EXPECT_EQ(d->separatorBefore, c.separator) << c.name;
  }
  // Positions in the table follow menu order: the first item, index 5 and the last.
  EXPECT_STREQ(items[0].name, "m_fileopen");
  EXPECT_STREQ(items[5].name, "m_open5");
  EXPECT_STREQ(items.back().name, "m_about");
  // Task items map to their task number (I-V is 1, MEA 5); any other item maps to 0.
  EXPECT_EQ(TaskOfItem(MenuCommand::TaskIV), 1);
  EXPECT_EQ(TaskOfItem(MenuCommand::TaskMEA), 5);
  EXPECT_EQ(TaskOfItem(MenuCommand::RunBatch), 0);
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from reset shared state with an empty file name, so no test sees another's
    // recording.
    InitShared();
    ResetRecordingStore();
    view = ViewState{};
    open_state.DataFileName.clear();
  }
  FakeView v;
};

TEST_F(CommandsTest, OptionItemsToggleTheirSetting) {
  struct Case {
    MenuCommand c;
    uint8_t* flag;
  };
  const Case cases[] = {{MenuCommand::SaveSettings, &cfg.SaveSettings},
                        {MenuCommand::LoadSettings, &cfg.LoadSettings},
                        {MenuCommand::ShowCellImage, &cfg.ShowCellImg},
                        {MenuCommand::ParamExplain, &cfg.ParamExplain},
                        {MenuCommand::LoadPbox, &cfg.LoadPbox},
                        {MenuCommand::AddToBatch, &cfg.AddToBatch}};
  for (const Case& c : cases) {
    EXPECT_EQ(OptionFlag(c.c), c.flag);
    const uint8_t before = *c.flag;
    // ToggleOption returns the state it leaves: a flag at 0 becomes 1 and the call returns true.
    EXPECT_EQ(ToggleOption(v, c.c), before == 0);
    EXPECT_EQ(*c.flag, before == 0 ? 1 : 0);
    // The second toggle restores the flag, so each case leaves the settings as it found them.
    EXPECT_EQ(ToggleOption(v, c.c), before != 0);
  }
  EXPECT_EQ(OptionFlag(MenuCommand::Exit), nullptr);
  // An item with no flag has nothing to toggle and reports false.
  EXPECT_FALSE(ToggleOption(v, MenuCommand::Exit));
  // Load settings switched on without a recording reads nothing.
  cfg.LoadSettings = 0;
  ToggleOption(v, MenuCommand::LoadSettings);
  // SetUp reset the recording store and cleared the file name, so the handler finds nothing to
  // read from.
  EXPECT_TRUE(v.loadedSettings.empty());
}

TEST_F(CommandsTest, KeysByTaskAndMode) {
  struct Case {
    int task;
    uint8_t manual, single, batch;
    const char* file;
    int key;
    char ch;
    const char* focus;
    KeyAction action;
    int unit;
  };
  // Escape stops only a running batch. N and B step sweeps only with manual mode and the single
  // sweep view both on, in tasks 1 and 4. Focus in ed_spkthslope or ed_leakresist blocks them,
  // while ed_ivresistlimit and the button but_saveres do not. Digits 2 and 8 pick that unit only
  // in task 3 with a ".osf" file in either case; 9, 0, an ABF file and task 2 pick nothing.
  const Case cases[] = {
      {1, 0, 0, 1, "", kKeyEscape, 0, "", KeyAction::StopBatch, 0},
      {1, 0, 0, 0, "", kKeyEscape, 0, "", KeyAction::None, 0},
      {1, 1, 1, 0, "", 'N', 'n', "", KeyAction::NextSweep, 0},
      {1, 1, 1, 0, "", 'B', 'B', "but_saveres", KeyAction::PrevSweep, 0},
      {1, 1, 1, 0, "", 'X', 'x', "", KeyAction::Repaint, 0},
      {1, 1, 1, 0, "", 'N', 'n', "ed_spkthslope", KeyAction::None, 0},
      {1, 1, 0, 0, "", 'N', 'n', "", KeyAction::None, 0},
      {1, 0, 1, 0, "", 'N', 'n', "", KeyAction::None, 0},
      {4, 1, 1, 0, "", 'N', 'n', "", KeyAction::NextSweep, 0},
      {4, 1, 1, 0, "", 'N', 'n', "ed_leakresist", KeyAction::None, 0},
      {4, 1, 1, 0, "", 'N', 'n', "ed_ivresistlimit", KeyAction::NextSweep, 0},
      {3, 0, 0, 0, "units.OSF", '2', '2', "", KeyAction::OsfUnit, 2},
      {3, 0, 0, 0, "units.osf", '8', '8', "", KeyAction::OsfUnit, 8},
      {3, 0, 0, 0, "units.osf", '9', '9', "", KeyAction::None, 0},
      {3, 0, 0, 0, "units.osf", '0', '0', "", KeyAction::None, 0},
      {3, 0, 0, 0, "train.abf", '2', '2', "", KeyAction::None, 0},
      {2, 0, 0, 0, "units.osf", '2', '2', "", KeyAction::None, 0},
  };
  for (const Case& c : cases) {
    cfg.CurrentTask = static_cast<uint8_t>(c.task);
    cfg.ManualMode = c.manual;
    cfg.BatchRunning = c.batch;
    // Both single-view flags get the same value, so the I-V and VC views are covered by the same
    // row.
    view.SingleSweepView = view.SingleVCSweepView = c.single;
    open_state.DataFileName = c.file;
    const KeyDecision d = DecideKey(c.key, c.ch, c.focus);
    EXPECT_EQ(d.action, c.action) << c.task << " " << c.ch << " " << c.focus;
    EXPECT_EQ(d.unit, c.unit) << c.task << " " << c.ch;
  }
  // Left on, the batch flag would make Escape stop a batch in later tests.
  cfg.BatchRunning = 0;
}

TEST_F(CommandsTest, SweepKeysWrapAndRepaintTheView) {
  cfg.CurrentTask = 1;
  cfg.ManualMode = 1;
  view.SingleSweepView = 1;
  rec.EpisodeCount = 5;
  view.SelectedSweep = 5;
  // With three boxes visible, a sweep step repaints panels 6, 5 and 7, then boxes 1 to 3, and
  // writes a status line for each box.
  v.visibleBoxes = 3;
  // Sweep 5 of 5 is the last, so N wraps to 1.
  EXPECT_EQ(FormKeyDown(v, 'N', 'n', ""), KeyAction::NextSweep);
  EXPECT_EQ(view.SelectedSweep, 1);
  EXPECT_EQ(v.repaints, (std::vector<int>{6, 5, 7, 1, 2, 3}));  // the spike panel follows the sweep
  EXPECT_EQ(v.statusLines, (std::vector<int>{1, 2, 3}));
  // B from sweep 1 wraps to the last, 5; the next B steps down to 4.
  FormKeyDown(v, 'B', 'b', "");
  EXPECT_EQ(view.SelectedSweep, 5);
  FormKeyDown(v, 'B', 'b', "");
  EXPECT_EQ(view.SelectedSweep, 4);
  v.repaints.clear();
  EXPECT_EQ(FormKeyDown(v, 'Q', 'q', ""), KeyAction::Repaint);  // any key repaints
  EXPECT_EQ(view.SelectedSweep, 4);
  // Six repaints are panels 6, 5 and 7 plus the three boxes, as for a sweep step.
  EXPECT_EQ(v.repaints.size(), 6u);
  FormKeyDown(v, 'N', 'n', "ed_cumspikelimit");  // typing into an edit steps nothing
  EXPECT_EQ(view.SelectedSweep, 4);
}

TEST_F(CommandsTest, ManualModeTogglesAndRepaintsTheBoxesOfALoadedRecording) {
  InitPanelRecords();
  cfg.CurrentTask = 1;
  cfg.SweepHoverLocked = 1;
  // The return and manualShown give the new mode, on and then off; the hover lock is released
  // either way.
  EXPECT_TRUE(ToggleManualMode(v));
  EXPECT_EQ(cfg.SweepHoverLocked, 0);
  EXPECT_TRUE(v.repaints.empty());  // nothing loaded: nothing repainted
  rec.DataLoaded = 1;
  Panel(3).Autoscale = 0;
  EXPECT_FALSE(ToggleManualMode(v));
  // Panel 3's autoscale is switched back on by the toggle.
  EXPECT_EQ(Panel(3).Autoscale, 1);
  // manualShown gets an entry on both calls, even the one before a recording was loaded.
  EXPECT_EQ(v.manualShown, (std::vector<bool>{true, false}));
  // Only a loaded recording gets repaints: boxes 1 and 2 and their status lines.
  EXPECT_EQ(v.repaints, (std::vector<int>{1, 2}));
  EXPECT_EQ(v.statusLines, (std::vector<int>{1, 2}));
}

TEST_F(CommandsTest, ColourItemsRepaintWhatTheyColour) {
  InitPanelRecords();
  const std::vector<int> boxes = {1, 2};  // two plot boxes visible
  struct Case {
    int item;
    std::vector<int> repaints;
  };
  // Items 0 and 2 repaint panels 5 and 6, item 3 only 5, item 4 only 6 and item 5 the boxes. Items
  // 6 and 7 repaint panels 5, 6, 7 and both boxes; 8 and -1 repaint nothing.
  const Case cases[] = {
      {0, {5, 6}},          {2, {5, 6}},          {3, {5}}, {4, {6}}, {5, {1, 2}},
      {6, {5, 6, 7, 1, 2}}, {7, {5, 6, 7, 1, 2}}, {8, {}},  {-1, {}},
  };
  for (const Case& c : cases) {
    FakeView f;
    for (int k = 1; k <= 8; ++k) Panel(k).Autoscale = 0;
    RepaintAfterColorChange(f, c.item);
    EXPECT_EQ(f.repaints, c.repaints) << c.item;
    // Every item, even one that repaints nothing, turns autoscale back on for panels 1 to 8.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(Panel(k).Autoscale, 1) << k;
  }
}

// ---- the filename filter dialog ---------------------------------------------------------

class FilterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { InitShared(); }
  FilterDialogModel d;
};

TEST_F(FilterDialogTest, ShowsTheTasksFiltersWithNothingSelectedForEditing) {
  // Lines show "description | pattern"; task 5 has one built-in filter and no custom ones.
  d.Show(5);
  EXPECT_EQ(d.Lines(), std::vector<std::string>{"MEA OVn binary | *.ovnb"});
  // selected() counts from 1, one more than the row Select takes, so 1 here is row 0. Its texts
  // stay empty until a row is picked.
  EXPECT_EQ(d.selected(), 1);
  EXPECT_FALSE(d.editable());
  EXPECT_EQ(d.descText(), "");
  EXPECT_FALSE(d.changed());
  EXPECT_EQ(FilterDescriptions(5), std::vector<std::string>{"MEA OVn binary"});
  EXPECT_EQ(OpenDialogFilters(5), (std::vector<FilterEntry>{{"MEA OVn binary", "*.ovnb"}}));
}

TEST_F(FilterDialogTest, OkKeepsANewFilterCancelDoesNot) {
  d.Show(3);
  // Add refuses an empty description or an empty pattern.
  EXPECT_FALSE(d.Add("", "*.csv"));
  EXPECT_FALSE(d.Add("Spike list", ""));
  EXPECT_TRUE(d.Add("Spike list", "*.csv"));
  EXPECT_EQ(d.Lines().back(), "Spike list | *.csv");
  // Cancel: the dialog is closed without Ok.
  EXPECT_EQ(FilterDescriptions(3).size(), 2u);
  d.Ok();
  EXPECT_TRUE(d.changed());
  EXPECT_EQ(FilterDescriptions(3),
            (std::vector<std::string>{"Axon binary format", "Axon text format", "Spike list"}));
  // FilterPattern counts from 1: after the two built-ins, the new filter is entry 3.
  EXPECT_EQ(FilterPattern(3, 3), "*.csv");
}

TEST_F(FilterDialogTest, SelectingRemovingAndChanging) {
  testing::SetCustomFilters(1, {{"Cells", "*cell*"}, {"Steps", "*step*"}});
  // Task 1's rows are two built-ins, then Cells at row 2 and Steps at row 3.
  d.Show(1);
  d.Select(0);  // built-in: neither removed nor changed
  EXPECT_FALSE(d.editable());
  EXPECT_EQ(d.descText(), "Axon binary format");
  EXPECT_FALSE(d.Remove());
  EXPECT_FALSE(d.Change("x", "y"));
  d.Select(-1);  // no selected item: nothing happens
  EXPECT_EQ(d.selected(), 1);
  d.Select(3);  // the last custom entry
  EXPECT_TRUE(d.editable());
  EXPECT_EQ(d.patternText(), "*step*");
  EXPECT_TRUE(d.Remove());  // the entry before it becomes selected
  EXPECT_TRUE(d.changed());
  // Removing row 3 leaves row 2 (Cells) selected, which selected() reports as 3.
  EXPECT_EQ(d.selected(), 3);
  EXPECT_EQ(d.descText(), "Cells");
  EXPECT_TRUE(d.editable());
  EXPECT_TRUE(d.Change("Cell 3", "*cell3*"));
  EXPECT_EQ(d.Lines()[2], "Cell 3 | *cell3*");
  EXPECT_EQ(cfg.CustomFilterCount[1], 2);  // nothing written before OK
  // Cells was renamed "Cell 3" above; this sets it back before Ok stores the list.
  d.Select(2);
  EXPECT_TRUE(d.Change("Cells", "*cell*"));
  d.Ok();
  EXPECT_EQ(cfg.CustomFilterCount[1], 1);
  EXPECT_EQ(cfg.CustomFilterDesc[1][0], "Cells");
  // Ok clears the slot of the removed entry as well as lowering the count.
  EXPECT_EQ(cfg.CustomFilterDesc[1][1], "");
  // Removing the first of two custom entries selects the one that moves up.
  d.Show(1);
  d.Add("A", "*a*");
  d.Select(2);
  d.Remove();
  EXPECT_EQ(d.selected(), 3);
  EXPECT_EQ(d.descText(), "A");
}

// The settings file keeps a filter as "description|pattern": a text that
// holds a "|" is neither added nor taken by "Change".
// fault: "Change" took an empty pattern, a filter that lists no file; every
// file chosen in the Open dialog then belonged to it (its empty pattern
// occurs in every path), the folder was listed empty and "<-"/"->" stayed
// greyed. "Change" refuses an empty pattern; an empty description it takes.
TEST_F(FilterDialogTest, ATextHoldingABarOrAnEmptyPatternIsRefused) {
  testing::SetCustomFilters(1, {{"Cells", "*cell*"}});
  d.Show(1);
  for (const auto& [desc, pattern] :
       std::vector<std::pair<std::string, std::string>>{{"Axon | binary", "*.abf"},
                                                        {"Axon", "*.abf|*.atf"},
                                                        {"|", "|"},
                                                        {"Cells", ""},
                                                        {"", ""}}) {
    SCOPED_TRACE(desc + " / " + pattern);
    EXPECT_FALSE(d.Add(desc, pattern));
    // Two built-ins and Cells: nothing refused is added.
    EXPECT_EQ(d.total(), 3);
    d.Select(2);
    EXPECT_FALSE(d.Change(desc, pattern));
    EXPECT_EQ(d.Lines()[2], "Cells | *cell*");
  }
  // Add refuses an empty description; Change, below, takes one.
  EXPECT_FALSE(d.Add("", "*cell*"));
  d.Select(2);
  EXPECT_TRUE(d.Change("", "*cell*"));
  // An empty description still leaves the space before the bar.
  EXPECT_EQ(d.Lines()[2], " | *cell*");
  EXPECT_TRUE(d.Change("Cells", "*cell*"));
  EXPECT_TRUE(d.Add("All", "*"));
  d.Ok();
  // Ok stores Cells and All after the two built-ins, as custom entries 0 and 1.
  ASSERT_EQ(cfg.CustomFilterCount[1], 2);
  EXPECT_EQ(cfg.CustomFilterDesc[1][0], "Cells");
  EXPECT_EQ(cfg.CustomFilterPattern[1][1], "*");
}

TEST_F(FilterDialogTest, ThirtyTwoCustomFiltersAtMostAndTextsCutTo255Characters) {
  d.Show(2);
  for (int k = 0; k < 32; ++k)
    EXPECT_TRUE(d.Add("F" + std::to_string(k), "*." + std::to_string(k)));
  // 32 custom filters fill the list; the 33rd Add fails and the total stays at 2 built-ins plus
  // 32.
  EXPECT_FALSE(d.Add("F32", "*.32"));  // the 33rd is not added
  EXPECT_EQ(d.total(), 34);
  // Row 33 is the last custom entry, F31, stored at index 31.
  d.Select(33);
  std::string longText;
  for (int k = 0; k < 300; ++k) longText += "\xc3\xa9";  // 300 characters, 600 bytes
  d.Change(longText, std::string(300, 'p'));
  d.Ok();
  EXPECT_EQ(cfg.CustomFilterCount[2], 32);
  EXPECT_EQ(cfg.CustomFilterDesc[2][31].size(), 510u);  // 255 two-byte characters
  // The cut counts characters, not bytes: 300 two-byte characters keep 255, 510 bytes, with no
  // character split, and the one-byte pattern keeps 255 bytes.
  EXPECT_EQ(cfg.CustomFilterPattern[2][31], std::string(255, 'p'));
  EXPECT_EQ(FilterDescriptions(2).size(), 34u);
}

}  // namespace
}  // namespace ovn

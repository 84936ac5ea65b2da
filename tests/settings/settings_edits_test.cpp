/*
 * Checks the settings edit table and its helpers: how real values are turned into text, how typed
 * text is parsed and committed within an edit's typed limits, and how the mouse wheel steps a
 * value on a grid within the wheel limits. Each case looks up an edit by name with
 * FindSettingsEdit and puts text or a start value in the FakeSettingsView or the edit's setting.
 * It then calls a commit or wheel function and checks the returned flag, the setting and the text
 * left in the view. Looping tests call SetUp again per case, so each case starts from defaults
 * with the guard lowered.
 */
#include "settings/settings_edits.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/mea/mea_detect.h"
#include "foundation/settings.h"
#include "settings/settings_fixture.h"

namespace ovn {
namespace {

using testing::FakeSettingsView;

// Gives every test defaults plus a fake view that records each control write and whether
// cfg.CodeChangeGuard was raised for it.
class SettingsEditsTest : public ::testing::Test {
 protected:
  // Also called by hand at the top of each loop iteration, because one test runs many cases
  // against the same global settings.
  void SetUp() override {
    SetDefaults();
    // The fake logs a write as unguarded when this is zero, so each case starts lowered and any
    // write must raise it first.
    cfg.CodeChangeGuard = 0;
    // The refused ed_meaevth cases expect 0 and the text 0.000 afterwards, which depends on this
    // start.
    mea.MEAThreshold = 0;
  }
  FakeSettingsView view;
};

struct ShowCase {
  float x;
  const char* shown;
};

// Decimals follow the magnitude, sign ignored: below 1 three, below 10 two, below 100 one, from
// 100 none. For example 12.346 lies between 10 and 100, so it shows as 12.3.
TEST_F(SettingsEditsTest, RealsShowWidthSixWithDecimalsByMagnitude) {
  const ShowCase cases[] = {
      {100.0f, "100"},
      {12.5f, "12.5"},
      {9.8f, "9.80"},
      {0.5f, "0.500"},
      {12.346f, "12.3"},
      {0.013f, "0.013"},
      {-70.0f, "-70.0"},
      {-500.0f, "-500"},
      {0.0f, "0.000"},
      {1000.0f, "1000"},
      // Exact binary halves round away from zero, on both sides.
      {2.125f, "2.13"},
      {-2.125f, "-2.13"},
      {0.0625f, "0.063"},
      {123456.0f, "123456"},
  };
  // Streaming c.x names the failing input in the test output.
  for (const ShowCase& c : cases) EXPECT_EQ(RealDisplayText(c.x), c.shown) << c.x;
}

// The thresholds and the leak resistance the analyses write keep their tenth
// at every size, where the display format drops it from 100 on and adds
// digits below 10.
TEST_F(SettingsEditsTest, AnalysisValuesShowOneDecimalAtEverySize) {
  // Exact halves such as 123.25 round away from zero to 123.3; 0.06 rounds up to 0.1 while 0.04
  // rounds down to 0.0.
  const ShowCase cases[] = {
      {5.2f, "5.2"},      {-110.0f, "-110.0"}, {0.1f, "0.1"},
      {0.06f, "0.1"},     {0.04f, "0.0"},      {123.25f, "123.3"},
      {-70.25f, "-70.3"}, {1000.0f, "1000.0"}, {12345.6f, "12345.6"},
  };
  for (const ShowCase& c : cases) EXPECT_EQ(OneDecimalText(c.x), c.shown) << c.x;
}

struct TypedCase {
  const char* edit;
  const char* typed;
  bool accepted;
  double value;  // the setting afterwards
  const char* shown;
};

TEST_F(SettingsEditsTest, TypedTextIsCommittedOnlyWhenItParsesWithinTheLimits) {
  // A refused entry leaves ed_ivresistlimit at 10 and rewrites the text to 10.0. An accepted one
  // is stored to thousandths but shown by magnitude: 12.3456 is stored as 12.346 and shown as
  // 12.3.
  const TypedCase cases[] = {
      {"ed_ivresistlimit", "12.3456", true, 12.346, "12.3"},
      {"ed_ivresistlimit", "150", false, 10.0, "10.0"},
      {"ed_ivresistlimit", "abc", false, 10.0, "10.0"},
      {"ed_ivresistlimit", "12,5", false, 10.0, "10.0"},   // no locale: ',' is no separator
      {"ed_ivresistlimit", "12.5x", false, 10.0, "10.0"},  // the whole text must parse
      {"ed_ivresistlimit", "", false, 10.0, "10.0"},
      {"ed_ivresistlimit", "nan", false, 10.0, "10.0"},
      {"ed_ivresistlimit", "1e999", false, 10.0, "10.0"},
      {"ed_ivresistlimit", "100", true, 100.0, "100"},  // limits are inclusive
      {"ed_ivresistlimit", "0.999", false, 10.0, "10.0"},
      {"ed_ivresistlimit", "1e1", true, 10.0, "10.0"},
      {"ed_resistmidpoint", "-10", true, -10.0, "-10.0"},  // typing reaches the limit
      {"ed_resistmidpoint", "-500", true, -500.0, "-500"},
      {"ed_resistmidpoint", "-9.99", false, -70.0, "-70.0"},
      {"ed_sptsdfw", "0.0125", true, 0.013, "0.013"},
      {"ed_sptsdfw", "100", true, 100.0, "100"},
      {"ed_amphistbin", "0.0104", true, 0.010, "0.010"},
      {"ed_meaevth", "-500", true, -500.0, "-500"},
      {"ed_meaevth", "500.5", false, 0.0, "0.000"},
  };
  for (const TypedCase& c : cases) {
    SetUp();
    // Returns nullptr for an unknown name, hence the assert before dereferencing.
    const SettingsEdit* e = FindSettingsEdit(c.edit);
    ASSERT_NE(e, nullptr) << c.edit;
    // Checking the kind first makes e->real() usable on the next lines.
    ASSERT_EQ(e->kind, EditKind::Real);
    // Stands in for the user's typing, which CommitFloatEdit reads back through GetEditText.
    view.edits[c.edit] = c.typed;
    const bool ok = CommitFloatEdit(view, c.edit, *e->real(), static_cast<float>(e->typedMin),
                                    static_cast<float>(e->typedMax));
    EXPECT_EQ(ok, c.accepted) << c.edit << " " << c.typed;
    // The setting is a float, so the expected double is narrowed the same way before the exact
    // comparison.
    EXPECT_EQ(*e->real(), static_cast<float>(c.value)) << c.edit << " " << c.typed;
    // Both outcomes rewrite the text, so a refusal also replaces what was typed with the kept
    // value.
    EXPECT_EQ(view.edits[c.edit], c.shown) << c.edit << " " << c.typed;
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }
  // The fake adds an entry for every SetEditText made while the guard was zero.
  EXPECT_TRUE(view.unguarded.empty());  // every write had the guard raised
}

// Text with a fraction, a negative below the limit or a number too large for int32 is refused, and
// the old value is written back.
TEST_F(SettingsEditsTest, IntegersParseWholeAndKeepTheirValueWhenRefused) {
  const struct {
    const char* edit;
    const char* typed;
    bool accepted;
    int32_t value;
  } cases[] = {
      {"ed_spnumlimit", "150", true, 150},   {"ed_spnumlimit", "201", false, 8},
      {"ed_spnumlimit", "7.5", false, 8},    {"ed_spnumlimit", "2", true, 2},
      {"ed_sptmininbspnum", "30", false, 2}, {"ed_sptmininbspnum", "20", true, 20},
      {"ed_mepscsmooth", "-1", false, 0},    {"ed_sptsymbolsize", "99999999999", false, 8},
  };
  for (const auto& c : cases) {
    SetUp();
    const SettingsEdit* e = FindSettingsEdit(c.edit);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->kind, EditKind::Integer);
    view.edits[c.edit] = c.typed;
    EXPECT_EQ(CommitIntEdit(view, c.edit, *e->integer(), static_cast<int32_t>(e->typedMin),
                            static_cast<int32_t>(e->typedMax)),
              c.accepted)
        << c.edit << " " << c.typed;
    EXPECT_EQ(*e->integer(), c.value) << c.edit << " " << c.typed;
    // After every case the text is the setting's plain decimal, so a refused entry is overwritten
    // too.
    EXPECT_EQ(view.edits[c.edit], std::to_string(c.value));
  }
}

struct WheelCase {
  const char* edit;
  double start;
  bool up;
  bool changes;
  double value;
  const char* shown;  // the edit's text after a step that changed it
};

// The step size is that of the value before the step: 4 down uses 0.2 and gives 3.8. A value off
// the grid is snapped first, so 12.346 up gives 13.
TEST_F(SettingsEditsTest, TheWheelStepsOnTheOneDigitGridWithinTheWheelLimits) {
  const WheelCase cases[] = {
      {"ed_ivresistlimit", 10, true, true, 11, "11.0"},
      {"ed_ivresistlimit", 10, false, true, 9.8, "9.80"},
      {"ed_ivresistlimit", 100, true, false, 100, ""},
      {"ed_ivresistlimit", 1, false, false, 1, ""},       // 0.98 is below the limit 1
      {"ed_ivresistlimit", 4, false, true, 3.8, "3.80"},  // the step of the value before
      {"ed_ivresistlimit", 3.8, true, true, 3.9, "3.90"},
      {"ed_ivresistlimit", 40, true, true, 42, "42.0"},
      {"ed_ivresistlimit", 12.346, true, true, 13, "13.0"},  // snapped to the grid first
      {"ed_resistmidpoint", -70, true, true, -68, "-68.0"},
      {"ed_resistmidpoint", -70, false, true, -72, "-72.0"},
      {"ed_resistmidpoint", -11, true, false, -11, ""},     // the wheel stops short of -10
      {"ed_resistmidpoint", -480, false, false, -480, ""},  // and of -500
      {"ed_resistmidpoint", -10, false, true, -10.2, "-10.2"},
      {"ed_meaevth", 0, true, false, 0, ""},  // zero is never stepped
      {"ed_meaevth", 0, false, false, 0, ""},
      {"ed_meaevth", -5, true, true, -4.8, "-4.80"},
      {"ed_amphistbin", 0.01, true, true, 0.011, "0.011"},
      {"ed_cumspikelimit", 100, true, true, 110, "110"},
      {"ed_cumspikelimit", 100, false, true, 98, "98.0"},
      {"ed_cumspikelimit", 1000, true, false, 1000, ""},
      {"ed_filterfreq", 2000, true, true, 2100, "2100"},
  };
  for (const WheelCase& c : cases) {
    SetUp();
    const SettingsEdit* e = FindSettingsEdit(c.edit);
    ASSERT_NE(e, nullptr);
    *e->real() = static_cast<float>(c.start);
    // With the map cleared, a count of zero afterwards shows that a refused step wrote no text.
    view.edits.clear();
    const bool changed =
        WheelStepFloatEdit(view, c.edit, *e->real(), static_cast<float>(e->wheelMin),
                           static_cast<float>(e->wheelMax), c.up);
    EXPECT_EQ(changed, c.changes) << c.edit << " " << c.start << (c.up ? " up" : " down");
    EXPECT_EQ(*e->real(), static_cast<float>(c.value)) << c.edit << " " << c.start;
    if (c.changes)
      EXPECT_EQ(view.edits[c.edit], c.shown) << c.edit << " " << c.start;
    else
      EXPECT_EQ(view.edits.count(c.edit), 0u) << "a refused step leaves the text";
    EXPECT_EQ(cfg.CodeChangeGuard, 0) << "lowered on every path";
  }
}

TEST_F(SettingsEditsTest, IntegerWheelStopsOnlyAtEqualityWithALimit) {
  // A value typed past the wheel limit still steps, since the wheel stops only when the value
  // equals a limit. INT32_MAX stepping up stays put.
  const struct {
    const char* edit;
    int32_t start;
    bool up;
    int32_t value;
  } cases[] = {
      {"ed_spnumlimit", 150, true, 151},   // typed beyond the wheel limit 100
      {"ed_spnumlimit", 150, false, 149},  //
      {"ed_spnumlimit", 100, true, 100},   {"ed_spnumlimit", 2, false, 2},
      {"ed_sptmininbspnum", 20, true, 21},  // the wheel reaches 50, typing only 20
      {"ed_sptmininbspnum", 50, true, 50}, {"ed_mepscsmooth", 9, true, 9},
      {"ed_mepscsmooth", 0, false, 0},     {"ed_spnumlimit", INT32_MAX, true, INT32_MAX},
  };
  for (const auto& c : cases) {
    SetUp();
    const SettingsEdit* e = FindSettingsEdit(c.edit);
    ASSERT_NE(e, nullptr);
    *e->integer() = c.start;
    // Only the resulting setting is checked; the returned flag is not.
    WheelStepIntEdit(view, c.edit, *e->integer(), static_cast<int32_t>(e->wheelMin),
                     static_cast<int32_t>(e->wheelMax), c.up);
    EXPECT_EQ(*e->integer(), c.value) << c.edit << " " << c.start;
    EXPECT_EQ(cfg.CodeChangeGuard, 0);
  }
}

TEST_F(SettingsEditsTest, PositiveValuesClimbTheDecadesOneGridStepAtATime) {
  // From 1 upwards: 0.1 steps to 4, 0.2 to 10, 1 to 40, 2 to 100, 10 to 400.
  float v = 1.0f, next = 0;
  int steps = 0;
  // WheelStepValue reports whether a step was taken and writes the result to next; the loop ends
  // once v reaches 400.
  while (v < 400.0f && WheelStepValue(v, 0.01f, 1.0e6f, true, next)) {
    const float step = next - v;
    // Bounds sit just under 4, 10, 40 and 100, so float drift near a boundary still expects the
    // larger step that starts there.
    const float expected = v < 3.99f   ? 0.1f
                           : v < 9.99f ? 0.2f
                           : v < 39.9f ? 1.0f
                           : v < 99.9f ? 2
                                       : 10;
    ASSERT_NEAR(step, expected, expected * 1e-3) << "at " << v;
    v = next;
    ++steps;
  }
  EXPECT_EQ(v, 400.0f);
  // Each stretch takes 30 steps: 1 to 4 by 0.1, 4 to 10 by 0.2, 10 to 40 by 1, 40 to 100 by 2 and
  // 100 to 400 by 10.
  EXPECT_EQ(steps, 30 + 30 + 30 + 30 + 30);
}

TEST_F(SettingsEditsTest, TheTableHoldsEveryEditOnceWithItsLimits) {
  // Indexed by e.page; only pages 1 to 5 are checked.
  int perPage[6] = {};
  for (const SettingsEdit& e : SettingsEdits()) {
    ++perPage[e.page];
    // A repeated name would make the lookup return the earlier entry and fail here.
    EXPECT_EQ(FindSettingsEdit(e.name), &e) << e.name;
    // Display entries are counted per page but carry no limits or setting to check.
    if (e.kind == EditKind::Display) continue;
    EXPECT_LT(e.typedMin, e.typedMax) << e.name;
    EXPECT_LE(e.wheelMin, e.wheelMax) << e.name;
    // An edit has a real pointer exactly when its kind is Real.
    EXPECT_TRUE((e.kind == EditKind::Real) == (e.real != nullptr)) << e.name;
  }
  EXPECT_EQ(perPage[1], 6);
  EXPECT_EQ(perPage[2], 11);
  EXPECT_EQ(perPage[3], 8);
  EXPECT_EQ(perPage[4], 2);
  EXPECT_EQ(perPage[5], 4);
  EXPECT_EQ(FindSettingsEdit("ed_nothing"), nullptr);
}

}  // namespace
}  // namespace ovn

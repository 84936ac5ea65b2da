// The numeric edits of the settings tab: which setting each edit holds, its
// kind, the limits of a typed value and of a wheel step, and what has to
// follow a change; the commit of a typed text and the wheel step of a value.
//
// A typed text is committed only when the whole text parses as a number
// ('.' as decimal separator, no locale) and lies within the typed limits
// (inclusive); a real is then rounded to 0.001 (half up). Anything else
// leaves the setting as it was and the edit shows that value again. The
// wheel steps reals on a grid of one significant digit (1, 2 steps per
// decade part) and integers by one.
//
// The edits are reached through SettingsView by their names (SetEditText,
// GetEditText). Each operation raises cfg.CodeChangeGuard while it writes the
// edit and lowers it before it returns, on every path. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text.h"
#include "settings/settings_view.h"

namespace ovn {

enum class EditKind : uint8_t { Real, Integer, Display };

// What follows a change of an edit (the shell carries it out).
enum class EditFollow : uint8_t {
  IVRun,          // IVSettingsChanged; the I-V runner at the row's stage
  IVSpikeSlope,   // as IVRun; the wheel neither sets the flag nor tests the task
  MepscRun,       // MEPSCSettingsChanged; the mEPSC runner
  MepscTimes,     // with MAlgorithm 3 first the baseline of detector 3; then as MepscRun
  MepscSmooth,    // the trace smoothed again, its y range; then as MepscRun
  None,           // read elsewhere (the filter frequency); no flag
  IEIHist,        // plot boxes showing 110 repainted; then MEPSCSettingsChanged
  AmpHistMax,     // MAreaHstMax := 5 x value; boxes showing 111 or 112; flag
  AmpHistBin,     // MAreaHstBin := 5 x value; as AmpHistMax
  AmpThreshold,   // only with MAmpTh on: the mEPSC runner, then the flag
  TaskRun,        // spike train (3) or MEA (5): flag and the task's runner at the stage
  MinInterBurst,  // as TaskRun; typed text committed only with BAlgorithm 2
  MEAThreshold,   // SetElectrodeThreshold; then as TaskRun
  Display,        // the voltage-clamp display edits: nothing
};

struct SettingsEdit {
  const char* name;   // "ed_ivresistlimit"
  int page;           // task of the settings page, 1..5
  const char* label;  // the caption left of the edit; null for a second edit beside the first
  EditKind kind;
  float* (*real)();       // the setting of a real edit
  int32_t* (*integer)();  // the setting of an integer edit
  double typedMin, typedMax;
  double wheelMin, wheelMax;
  EditFollow follow;
  int stage = 0;        // runner stage of the follow-up
  bool redraw = false;  // redraw flag of the I-V runner
};

// Every edit of the five settings pages, page by page in the order shown.
std::span<const SettingsEdit> SettingsEdits();
// The row of an edit; null for a name that is not a settings edit.
const SettingsEdit* FindSettingsEdit(std::string_view name);

// The text of an edit's current value: RealDisplayText (foundation/text.h)
// for a real, plain decimal for an integer. Start-up, a typed change, the
// wheel, a settings file or an analysis settings file read and "Reset" show
// a setting through this one routine, so an edit keeps its decimals whatever
// of these wrote it. The analyses that write a threshold (the mEPSC noise
// estimate, the MEA electrode threshold at stage 0 and its drag) and the
// voltage-clamp leak resistance show one decimal instead (OneDecimalText):
// they measure in tenths.
std::string EditValueText(const SettingsEdit& e);
// The same by the edit's name; empty for a name that is not a settings edit
// or for a display edit.
std::string EditValueText(std::string_view edit);

// The settings that more than one edit shows (the SpTrain and MEA pages share
// the kernel width, the sampling resolution and the intraburst interval),
// each such edit with the text of its setting's value now (EditValueText).
struct SharedEditText {
  const char* edit;
  std::string text;
};
std::vector<SharedEditText> SharedSettingEditTexts();
// Whether `text` shows `value` at the decimals it is written with: "0.01"
// and "0.013" both show 0.0125 (a settings file may give an edit fewer
// decimals than the edit's own format), "0.500" does not show 0.3.
bool TextShowsValue(const std::string& text, double value);
// What makes every edit of a shared setting show one text of its value:
// the text of the first of its edits (`preferred`, else those on settings
// page `page`, then table order) that shows the value in force, else the
// edit's own text of the value (EditValueText); one entry per edit whose
// text (`shown`) differs. With `before` (SharedSettingValues), only the
// settings that changed since.
std::vector<SharedEditText> SharedEditWrites(const std::function<std::string(const char*)>& shown,
                                             std::string_view preferred, int page,
                                             const std::vector<double>* before);
// Shows those values in every edit that shows them, raising
// cfg.CodeChangeGuard before each: whatever set one of these settings (a
// settings file, a typed or wheel change on either page, `preferred` the
// edit it changed), both pages then show the value in force with one text.
void ShowSharedSettings(SettingsView& view, std::string_view preferred = {});
// The values and edit texts of those settings now, and afterwards: shows
// the value in every edit of each that changed since `before` (an analysis
// settings file of settings page `page` read that set it, its own edit
// lending its text to the other page); an edit the read rewrote with the
// value already in force (other decimals) lends its text all the same. No
// other edit is written.
struct SharedSettingsShown {
  std::vector<double> values;
  std::vector<std::string> texts;
};
SharedSettingsShown SharedSettingsNow(SettingsView& view);
void ShowChangedSharedSettings(SettingsView& view, const SharedSettingsShown& before, int page);

// The settings of every edit now, in table order (0 for a display edit), and
// afterwards the text of each edit whose setting changed since `before`
// (EditValueText): what an analysis that brought a setting into range shows.
std::vector<double> EditSettingValues();
std::vector<SharedEditText> ChangedSettingEditTexts(const std::vector<double>& before);

// CommitFloatEdit: the edit's text parsed whole into a float x; with
// min <= x <= max (double comparison) value := floor(x x 1000 + 0.5) / 1000
// and true; otherwise value stays and false. Either way the edit then shows
// the value in the display format.
bool CommitFloatEdit(SettingsView& view, std::string_view edit, float& value, float min, float max);
// The same for an integer (plain decimal).
bool CommitIntEdit(SettingsView& view, std::string_view edit, int32_t& value, int32_t min,
                   int32_t max);

// One notch of the wheel on a real: zero is never stepped; otherwise the step
// s = 10^(e - 1) of the value's decade e (found with factors 1.009 up and
// 0.991 down so that a power of ten steps with the decade it moves into),
// doubled from 4 x 10^e on; the value is snapped to the grid and moved one
// step; a result beyond max x 1.001 (up) or min x 0.999 (down) is refused.
// True when the value changed.
bool WheelStepFloatEdit(SettingsView& view, std::string_view edit, float& value, float min,
                        float max, bool up);
// One notch on an integer: +1 up unless value = max, -1 down unless value =
// min (only equality stops it). True when the value changed.
bool WheelStepIntEdit(SettingsView& view, std::string_view edit, int32_t& value, int32_t min,
                      int32_t max, bool up);

// The next value of a real wheel step, the arithmetic of WheelStepFloatEdit;
// false when v is 0 or the step is refused at a limit.
bool WheelStepValue(float v, float min, float max, bool up, float& out);

}  // namespace ovn

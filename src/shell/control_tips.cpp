/*
 * Answers tooltip lookups by control name from three sources, checked in order. First come the
 * settings edits, whose hint or range text comes from the settings module. Then comes the fixed
 * kTips table, and last the animation menu items. The first source that knows the name wins, and
 * an unknown name gets an empty string.
 */
#include "shell/control_tips.h"

#include "settings/settings_edits.h"
#include "shell/settings_tab.h"
#include "shell/shell_state.h"
#include "shell/zoom_commands.h"

namespace ovn {

namespace {

// One tooltip: the exact object name of a control and the text to show for it.
struct Tip {
  const char* control;
  const char* text;
};

// Names here are compared exactly. A name that is also a settings edit never reaches this table,
// because edits are looked up first.
const Tip kTips[] = {
    // Check boxes: the row of edits each one belongs to.
    {"cb_fitresistdouble", "Double linear fit of the membrane resistance (Resistance midpoint)"},
    {"cb_fitvsagdouble", "Double linear fit of the voltage sag and rebound (Vsag/ADP midpoint)"},
    {"cb_ampth", "Enable the amplitude thresholds (Amp. thresh. min/max)"},
    {"cb_hpfilter", "High-pass instead of low-pass filter (Filter frequency, Go)"},
    {"cb_ieihistparzen", "Parzen smoothing of the interevent histogram (IEI hist. max/bin)"},
    {"cb_amphistparzen", "Parzen smoothing of the amplitude histogram (Amp. hist. max/bin)"},
    {"cb_isihistparzen", "Parzen smoothing of the ISI histogram (ISI hist. max/bin)"},
    // Panel buttons.
    {"but_zoomfunc", "Commands of the zoom panel"},
    {"but_fullfunc", "Commands of the full-trace panel"},
    {"but_spikefunc", "Commands of the spike panel"},
    {"but_pbox1func", "Choose what plot box 1 shows"},
    {"but_pbox2func", "Choose what plot box 2 shows"},
    {"but_pbox3func", "Choose what plot box 3 shows"},
    {"but_pbox4func", "Choose what plot box 4 shows"},
    {"but_fullinc", "Show a shorter part of the recording"},
    {"but_fulldec", "Show a longer part of the recording"},
    {"but_fullfull", "Show the whole recording"},
    {"but_mepscfiltergo",
     "Filter the trace at the filter frequency (high-pass with \"HP\", else low-pass), then "
     "analyse it again"},
};

// The animation items that need the animation program.
constexpr const char* kAnimationItems[] = {"m_animivtrace", "m_animmepsctrace", "m_ivanimatespikes",
                                           "m_animmepscplot", "m_animsptplot"};

}  // namespace

std::string ControlTip(std::string_view control) {
  // A non-empty hint, which says why the edit's value is not used now, replaces the usual range
  // text.
  if (const SettingsEdit* e = FindSettingsEdit(control)) {
    // Why an edit's value is not used now, else its allowed range.
    const std::string_view hint = SettingsEditHint(control);
    return hint.empty() ? EditTipText(*e) : std::string(hint);
  }
  for (const Tip& t : kTips)
    if (control == t.control) return t.text;
  for (const char* item : kAnimationItems)
    if (control == item) return shell.AnimHelperReady ? std::string() : kNoAnimationProgramHint;
  return {};
}

}  // namespace ovn

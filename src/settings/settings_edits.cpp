/*
 * Holds the table of numeric settings edits and the routines built on it. Each row ties an edit
 * name to a getter for its cfg or mea setting, typed and wheel limits, and a follow-up. On top of
 * it sit lookups by name, value texts, and keeping edits that show one setting on one text. It
 * also commits typed text and steps a value by the wheel. Sharing is found by comparing the
 * pointers the getters return, and index-based snapshots follow table order. Every edit write here
 * happens while cfg.CodeChangeGuard is 1.
 */
#include "settings/settings_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "analysis/mea/mea_detect.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace ovn {

namespace {

#define R(x) [] { return &cfg.x; }
#define I(x) [] { return &cfg.x; }

using F = EditFollow;
constexpr EditKind kReal = EditKind::Real;
constexpr EditKind kInt = EditKind::Integer;

// A real row uses its typed limits as wheel limits too and has no integer getter.
SettingsEdit Real(const char* name, int page, const char* label, float* (*ref)(), double lo,
                  double hi, F follow, int stage = 0, bool redraw = false) {
  return {name, page, label, kReal, ref, nullptr, lo, hi, lo, hi, follow, stage, redraw};
}
// An integer row has its own wheel limits, e.g. ed_spnumlimit takes 2..200 typed but the wheel
// stops at 2..100.
SettingsEdit Int(const char* name, int page, const char* label, int32_t* (*ref)(), double lo,
                 double hi, double wheelLo, double wheelHi, F follow, int stage = 0,
                 bool redraw = false) {
  return {name, page, label, kInt, nullptr, ref, lo, hi, wheelLo, wheelHi, follow, stage, redraw};
}

// Row order is the order that EditSettingValues and ChangedSettingEditTexts index by, and that
// SharedEdits returns. Inserting a row shifts any snapshot taken before. The SDFWidth, SDFDt and
// MaxIntraB rows appear on both page 3 and page 5. Display rows have both getters null.
const SettingsEdit kEdits[] = {
    // I-V
    Real("ed_ivresistlimit", 1, "Current reject range [pA]:", R(IVResistLimit), 1, 100, F::IVRun,
         0),
    Real("ed_resistmidpoint", 1, "Resistance midpoint [pA]:", R(IVResistMid), -500, -10, F::IVRun,
         1),
    Real("ed_vsagmidpoint", 1, "Vsag/ADP midpoint [pA]:", R(IVVsagMid), -500, -10, F::IVRun, 2),
    Int("ed_spnumlimit", 1, "I-O spike number fit limit:", I(IVSpNumLimit), 2, 200, 2, 100,
        F::IVRun, 3),
    Real("ed_cumspikelimit", 1, "Spike counting limit [pA]:", R(IVCSpikeLimit), 10, 1000, F::IVRun,
         3),
    Real("ed_spkthslope", 1, "Spike slope th. [mV/ms]:", R(IVSpikeSlope), 1, 100, F::IVSpikeSlope,
         3, true),
    // mEPSCs
    Real("ed_mepscestimnoise", 2, "Estimated noise level [pA]:", R(MEstimNoise), kMEstimNoiseMin,
         kMEstimNoiseMax, F::MepscRun),
    Real("ed_maxmepscrisetime", 2, "Max. mEPSC rise time [ms]:", R(MMaxRiseTime), 0.1, 100,
         F::MepscTimes),
    Real("ed_maxmepscdecaytime", 2, "Max. mEPSC decay [ms]:", R(MMaxDecayTime), 0.1, 300,
         F::MepscTimes),
    Int("ed_mepscsmooth", 2, "Smoothing parameter:", I(MSmoothOrder), 0, 9, 0, 9, F::MepscSmooth),
    Real("ed_filterfreq", 2, "Filter frequency [Hz]:", R(MFilterFreq), 0.5, 4000, F::None),
    Real("ed_ieihistmax", 2, "IEI hist. max/bin [s/ms]:", R(MIEIHstMax), 0.1, 10, F::IEIHist),
    Real("ed_ieihistbin", 2, nullptr, R(MIEIHstBin), 0.5, 100, F::IEIHist),
    Real("ed_amphistmax", 2, "Amp. hist. max/bin [pA]:", R(MAmpHstMax), 10, 2000, F::AmpHistMax),
    Real("ed_amphistbin", 2, nullptr, R(MAmpHstBin), 0.01, 100, F::AmpHistBin),
    Real("ed_ampthmin", 2, "Amp. thresh. min/max [pA]:", R(MAmpThMin), 1, 1000, F::AmpThreshold),
    Real("ed_ampthmax", 2, nullptr, R(MAmpThMax), 1, 1000, F::AmpThreshold),
    // SpTrain
    Real("ed_sptsdfw", 3, "SDF kernel width [s]:", R(SDFWidth), 0.01, 100, F::TaskRun, 2),
    Real("ed_sptsdfdt", 3, "SDF sampling res. [ms]:", R(SDFDt), 1, 1000, F::TaskRun, 2),
    Real("ed_sptmaxintraburst", 3, "Max. intraburst ISI [s]:", R(MaxIntraB), 0.001, 100, F::TaskRun,
         1),
    Real("ed_sptmininterburst", 3, "Min. interburst ISI [s]:", R(MinInterB), 0.01, 1000,
         F::MinInterBurst, 1),
    Int("ed_sptmininbspnum", 3, "Min. intrab. spike number:", I(MinSpInB), kMinSpInBLowest,
        kMinSpInBTypedMax, kMinSpInBLowest, kMinSpInBHighest, F::TaskRun, 1),
    Int("ed_sptsymbolsize", 3, "Symbol word length [bit]:", I(SymbolSize), 2, 9, 2, 9, F::TaskRun,
        1),
    Real("ed_sptmaxisihist", 3, "ISI hist. max/bin [s/ms]:", R(MaxISIH), 0.01, 100, F::TaskRun, 1),
    Real("ed_sptbinisihist", 3, nullptr, R(BinISIH), 0.1, 1000, F::TaskRun, 1),
    // VClamp: display only
    {"ed_leakresist", 4, "Leakage resist. [MOhm]:", EditKind::Display, nullptr, nullptr, 0, 0, 0, 0,
     F::Display},
    {"ed_leaktimeconstant", 4, "Time constant [ms]:", EditKind::Display, nullptr, nullptr, 0, 0, 0,
     0, F::Display},
    // MEA
    Real("ed_measdfw", 5, "SDF kernel width [s]:", R(SDFWidth), 0.01, 100, F::TaskRun, 2),
    Real("ed_measdfdt", 5, "SDF sampling res. [ms]:", R(SDFDt), 1, 1000, F::TaskRun, 2),
    Real("ed_meamaxintraburst", 5, "Max. intraburst ISI [s]:", R(MaxIntraB), 0.001, 100, F::TaskRun,
         1),
    Real(
        "ed_meaevth", 5, "Min. spike amplitude [uV]:", [] { return &mea.MEAThreshold; },
        kMEAThresholdMin, kMEAThresholdMax, F::MEAThreshold, 3),
};

#undef R
#undef I

}  // namespace

std::span<const SettingsEdit> SettingsEdits() {
  return kEdits;
}

// A linear search; the first row with the name wins.
const SettingsEdit* FindSettingsEdit(std::string_view name) {
  for (const SettingsEdit& e : kEdits)
    if (name == e.name) return &e;
  return nullptr;
}

std::string EditValueText(const SettingsEdit& e) {
  // A display row gives empty text.
  if (e.kind == EditKind::Real) return RealDisplayText(*e.real());
  if (e.kind == EditKind::Integer) return std::to_string(*e.integer());
  return {};
}

std::string EditValueText(std::string_view edit) {
  const SettingsEdit* e = FindSettingsEdit(edit);
  return e ? EditValueText(*e) : std::string();
}

namespace {

// The edits whose setting another edit shows too, in table order.
std::vector<const SettingsEdit*> SharedEdits() {
  // A pairwise scan. With this table it returns six rows: the three SpTrain rows and the three MEA
  // rows that share SDFWidth, SDFDt and MaxIntraB.
  std::vector<const SettingsEdit*> out;
  for (const SettingsEdit& e : kEdits) {
    const auto same = [&](const SettingsEdit& o) {
      // Another row, of the same non-display kind, whose getter returns the same pointer.
      return &o != &e && o.kind == e.kind && o.kind != EditKind::Display &&
             (e.real ? o.real && o.real() == e.real() : o.integer && o.integer() == e.integer());
    };
    if (std::any_of(std::begin(kEdits), std::end(kEdits), same)) out.push_back(&e);
  }
  return out;
}

// Both getters are null on a display row; callers here filter those out before calling.
double SettingOf(const SettingsEdit& e) {
  return e.real ? static_cast<double>(*e.real()) : static_cast<double>(*e.integer());
}

}  // namespace

std::vector<SharedEditText> SharedSettingEditTexts() {
  std::vector<SharedEditText> out;
  for (const SettingsEdit* e : SharedEdits()) out.push_back({e->name, EditValueText(*e)});
  return out;
}

// Formats the value with as many decimals as the text has after '.' and compares the two strings.
// "12" shows 12.4 (0 decimals). "0.5" does not show 0.3. Empty or unparsable text shows nothing.
bool TextShowsValue(const std::string& text, double value) {
  const std::string t = TrimLeadingBlanks(text);
  double x = 0;
  if (t.empty() || !ParseDouble(t, x)) return false;
  const size_t point = t.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(t.size() - point - 1);
  return TrimLeadingBlanks(FormatFixed(value, 0, decimals)) == t;
}

std::vector<SharedEditText> SharedEditWrites(const std::function<std::string(const char*)>& shown,
                                             std::string_view preferred, int page,
                                             const std::vector<double>* before) {
  const std::vector<const SettingsEdit*> shared = SharedEdits();
  std::vector<SharedEditText> out;
  std::vector<const float*> done;
  size_t k = 0;
  for (const SettingsEdit* e : shared) {
    // before is indexed in SharedEdits order, so it must come from a snapshot in that order, such
    // as SharedSettingsNow.
    const bool unchanged = before && k < before->size() && SettingOf(*e) == (*before)[k];
    ++k;
    // Only real settings are evened out. An integer setting shared by two edits would be skipped.
    if (!e->real || unchanged) continue;
    const float* setting = e->real();
    // The twin of a setting already handled is skipped.
    if (std::find(done.begin(), done.end(), setting) != done.end()) continue;
    done.push_back(setting);
    // The edits of this setting, the preferred one (or the one on `page`) first.
    std::vector<const SettingsEdit*> edits;
    for (const SettingsEdit* o : shared)
      if (o->real && o->real() == setting) edits.push_back(o);
    // A stable partition: the preferred edit, or those on page, comes first, and the rest keep
    // table order.
    std::stable_partition(edits.begin(), edits.end(), [&](const SettingsEdit* o) {
      return o->name == preferred || (preferred.empty() && o->page == page);
    });
    // The text of the first edit that shows the value in force, at the
    // decimals it has (a settings file may give fewer than the edit's own),
    // else the edit's own text of the value.
    std::vector<std::string> texts;
    std::string source;
    for (const SettingsEdit* o : edits) {
      texts.push_back(shown(o->name));
      if (source.empty() && TextShowsValue(texts.back(), *setting)) source = texts.back();
    }
    if (source.empty()) source = EditValueText(*edits.front());
    // Only edits whose current text differs get an entry. For example, after page 5 sets SDFWidth
    // to 0.5 with ed_measdfw showing "0.50" and ed_sptsdfw "1", only ed_sptsdfw gets "0.50".
    for (size_t i = 0; i < edits.size(); ++i)
      if (texts[i] != source) out.push_back({edits[i]->name, source});
  }
  return out;
}

void ShowSharedSettings(SettingsView& view, std::string_view preferred) {
  const auto shown = [&](const char* edit) { return view.GetEditText(edit); };
  // Page 0 matches no settings page (pages are 1..5), so with no preferred edit the order is table
  // order.
  for (const SharedEditText& s : SharedEditWrites(shown, preferred, 0, nullptr)) {
    cfg.CodeChangeGuard = 1;
    view.SetEditText(s.edit, s.text);
  }
  // Lowered once at the end, even when nothing was written.
  cfg.CodeChangeGuard = 0;
}

SharedSettingsShown SharedSettingsNow(SettingsView& view) {
  SharedSettingsShown out;
  for (const SettingsEdit* e : SharedEdits()) {
    // values and texts are parallel and in SharedEdits order, as SharedEditWrites and
    // ShowChangedSharedSettings index them.
    out.values.push_back(SettingOf(*e));
    out.texts.push_back(view.GetEditText(e->name));
  }
  return out;
}

void ShowChangedSharedSettings(SettingsView& view, const SharedSettingsShown& before, int page) {
  const auto shown = [&](const char* edit) { return view.GetEditText(edit); };
  std::vector<SharedEditText> writes = SharedEditWrites(shown, {}, page, &before.values);
  // A setting the read left at its value, written into its edit with other
  // decimals: the twins take that text.
  const std::vector<const SettingsEdit*> shared = SharedEdits();
  // Indices stop at the shortest of the three, so a shorter snapshot is tolerated.
  for (size_t k = 0; k < shared.size() && k < before.values.size() && k < before.texts.size();
       ++k) {
    const SettingsEdit* e = shared[k];
    if (!e->real || SettingOf(*e) != before.values[k]) continue;
    const std::string now = shown(e->name);
    // For example, a read that wrote "0.010" into ed_sptsdfw while SDFWidth stayed 0.01 sends
    // "0.010" to ed_measdfw.
    if (now == before.texts[k] || !TextShowsValue(now, *e->real())) continue;
    for (const SettingsEdit* o : shared)
      if (o != e && o->real && o->real() == e->real() && shown(o->name) != now)
        writes.push_back({o->name, now});
  }
  for (const SharedEditText& s : writes) {
    cfg.CodeChangeGuard = 1;
    view.SetEditText(s.edit, s.text);
  }
  // With no writes the guard is left as it was.
  if (!writes.empty()) cfg.CodeChangeGuard = 0;
}

std::vector<double> EditSettingValues() {
  std::vector<double> out;
  for (const SettingsEdit& e : kEdits)
    out.push_back(e.kind == EditKind::Display ? 0 : SettingOf(e));
  return out;
}

std::vector<SharedEditText> ChangedSettingEditTexts(const std::vector<double>& before) {
  std::vector<SharedEditText> out;
  size_t k = 0;
  for (const SettingsEdit& e : kEdits) {
    // A row past the end of before counts as changed.
    const bool known = k < before.size();
    const double was = known ? before[k] : 0;
    ++k;
    if (e.kind == EditKind::Display) continue;
    // NaN never equals itself: a setting that was not a number counts as changed.
    if (known && SettingOf(e) == was) continue;
    out.push_back({e.name, EditValueText(e)});
  }
  return out;
}

namespace {

// Raises the guard for the lifetime of a write and lowers it on every path.
struct GuardRaised {
  GuardRaised() { cfg.CodeChangeGuard = 1; }
  ~GuardRaised() { cfg.CodeChangeGuard = 0; }
};

}  // namespace

bool CommitFloatEdit(SettingsView& view, std::string_view edit, float& value, float min,
                     float max) {
  // The destructor lowers the guard after the edit is rewritten, on both outcomes.
  GuardRaised guard;
  float x = 0;
  // The edit is rewritten below in any case, so rejected text is replaced by the value in force.
  const bool parsed = ParseFloat(view.GetEditText(edit), x);
  const bool ok =
      parsed && std::isfinite(x) && static_cast<double>(min) <= x && x <= static_cast<double>(max);
  // Rounds half up to 0.001, e.g. 12.3456 becomes 12.346.
  if (ok) value = static_cast<float>(std::floor(static_cast<double>(x) * 1000.0 + 0.5) / 1000.0);
  view.SetEditText(edit, RealDisplayText(value));
  return ok;
}

bool CommitIntEdit(SettingsView& view, std::string_view edit, int32_t& value, int32_t min,
                   int32_t max) {
  GuardRaised guard;
  int32_t v = 0;
  // Only a whole text that parses within min..max is taken; there is no rounding.
  const bool ok = ParseInt32(view.GetEditText(edit), v) && min <= v && v <= max;
  if (ok) value = v;
  view.SetEditText(edit, std::to_string(value));
  return ok;
}

// v = 3.7 up: e = 0, m = 1, s = 0.1, n = 37, giving 3.8. v = 5 up: m = 2, giving 5.2. v = 10 down:
// 9.91 gives e = 0, c over decade is 10, so m = 2 and the result is 9.8. v = 10 up: e = 1, s = 1,
// giving 11.
bool WheelStepValue(float v, float min, float max, bool up, float& out) {
  if (v == 0 || !std::isfinite(v)) return false;
  const double c = std::fabs(static_cast<double>(v));
  const int e = static_cast<int>(std::floor(std::log10(c * (up ? 1.009 : 0.991))));
  const float decade = std::pow(10.0f, static_cast<float>(e));
  // From 4 times the decade upward the step doubles, so each decade has two step sizes.
  const double m = c / decade >= 4 ? 2 : 1;
  const double s = std::pow(10.0f, static_cast<float>(e - 1));
  // Signed v here, so a negative value is snapped and moved on the same grid as its magnitude.
  const double n = std::floor(v / s + 0.5);
  const double b = up ? n * s + m * s : n * s - m * s;
  // The 0.1% tolerance lets a step land on a limit even when the arithmetic leaves it a hair
  // beyond.
  if (up && b > static_cast<double>(max) * 1.001) return false;
  if (!up && b < static_cast<double>(min) * 0.999) return false;
  // The same 0.001 rounding as a typed value.
  out = static_cast<float>(std::floor(b * 1000.0 + 0.5) / 1000.0);
  return true;
}

bool WheelStepFloatEdit(SettingsView& view, std::string_view edit, float& value, float min,
                        float max, bool up) {
  GuardRaised guard;
  float next = 0;
  if (!WheelStepValue(value, min, max, up, next)) return false;
  value = next;
  view.SetEditText(edit, RealDisplayText(value));
  return true;
}

bool WheelStepIntEdit(SettingsView& view, std::string_view edit, int32_t& value, int32_t min,
                      int32_t max, bool up) {
  GuardRaised guard;
  if (up ? value == max : value == min) return false;
  if (up ? value == INT32_MAX : value == INT32_MIN) return false;  // a value read from a file
  // The two checks above keep this from overflowing int32.
  value += up ? 1 : -1;
  view.SetEditText(edit, std::to_string(value));
  return true;
}

}  // namespace ovn

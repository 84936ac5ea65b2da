// The voltage-clamp variant of the analysis settings file: the four
// voltage-clamp options and the corrected values of ten per-step results
// (plain and leak-subtracted), through the links the voltage-clamp module
// aims at its arrays (file_links.vc).
#include <algorithm>
#include <array>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "settings/analysis_file.h"
#include "settings/settings_io.h"

namespace ovn {

using namespace settings_file;

namespace {

// The data names the header announces: the three mark sections, then the ten step sections in
// kSections order.
constexpr const char* kVCData =
    "ignoresect;roisect;roitype;vcihold;vciholdlsub;vcimmaxt;vcimmaxtlsub;vcimmax;vcimmaxlsub;"
    "vcimend;vcimendlsub;vcileakhold;vcileak;";

// The eight counts in header order; flag k of file_links.vc.flags.
constexpr std::array<const char*, 8> kCountKeys = {
    "IholdCNum", "IholdLsubCNum", "ImmaxCNum",     "ImmaxLsubCNum",
    "ImendCNum", "ImendLsubCNum", "IleakholdCNum", "IleakCNum"};

// The ten sections: their flag array (and count), their value array.
struct StepSection {
  const char* name;
  // Index into file_links.vc.flags and kCountKeys. Two sections can share one flag array, so a
  // single set of corrected steps covers both of them.
  int flag;
  int value;
};
// Ten sections over eight flag arrays. For example, flag 2 serves both vcimmaxt (value array 2)
// and vcimmax (value array 4).
constexpr std::array<StepSection, 10> kSections = {{{"vcihold", 0, 0},
                                                    {"vciholdlsub", 1, 1},
                                                    {"vcimmaxt", 2, 2},
                                                    {"vcimmaxtlsub", 3, 3},
                                                    {"vcimmax", 2, 4},
                                                    {"vcimmaxlsub", 3, 5},
                                                    {"vcimend", 4, 6},
                                                    {"vcimendlsub", 5, 7},
                                                    {"vcileakhold", 6, 8},
                                                    {"vcileak", 7, 9}}};

// Used by both directions: AddBoolKeys writes these options and ApplyBoolKey reads them, so the
// file key, the setting and the check box stay paired.
std::array<BoolKey, 3> BoolKeys() {
  return {{{"Inward", &cfg.Inward, "cb_vcinward"},
           {"LeakSub", &cfg.LeakSub, "cb_vcleaksub"},
           {"CapNorm", &cfg.CapNorm, "cb_vccapnorm"}}};
}

// Returns 0 when the step counter is not linked, so nothing is written or read. A linked count is
// clamped: -3 gives 0, and a count above kMaxEpisodes gives kMaxEpisodes.
int32_t VCSteps() {
  const VCCorrectionLinks& l = file_links.vc;
  return l.stepCount ? std::clamp<int32_t>(*l.stepCount, 0, kMaxEpisodes) : 0;
}

// A flag array is stored only with all of its value arrays.
bool Linked(int flag) {
  const VCCorrectionLinks& l = file_links.vc;
  // Flag 2, for example, counts as linked only when flags[2], values[2] and values[4] are all
  // non-null.
  if (!l.flags[flag]) return false;
  for (const StepSection& t : kSections)
    if (t.flag == flag && !l.values[t.value]) return false;
  return true;
}

}  // namespace

SettingsWrite SaveVCSettings() {
  const VCCorrectionLinks& l = file_links.vc;
  const int32_t steps = VCSteps();
  HeaderText h;
  h.AddTaskStart(4, kVCData);
  // A flag set whose arrays are not all linked is announced with a count of 0.
  for (size_t k = 0; k < kCountKeys.size(); ++k)
    h.Add(kCountKeys[k],
          std::to_string(Linked(static_cast<int>(k)) ? CountFlags(l.flags[k], steps) : 0));
  h.Add("LsubAlg", std::to_string(cfg.LsubAlg));
  AddBoolKeys(h, BoolKeys());

  std::vector<float> sections;
  // The marks go first, as kVCData lists them. Each linked step section then follows in kSections
  // order, so a shared flag array is written once for each section that uses it.
  AppendSampleMarks(sections);
  for (const StepSection& s : kSections)
    if (Linked(s.flag)) AppendStepPairs(sections, l.flags[s.flag], l.values[s.value], steps);
  return WriteAnalysisFile(4, cfg.VCSettingsChanged, h, sections);
}

namespace {

SettingsFileReport ReadVCFile(SettingsView& win) {
  Reader r(4, win, "lab_vcsettings");
  if (auto early = r.OpenHeader(true)) return *early;

  // Stays 0 for a count line that is missing or outside 0..INT32_MAX.
  int64_t counts[8] = {};
  const bool own = r.ApplyHeader(1, [&](std::string_view key, std::string_view value) {
    int32_t v = 0;
    for (size_t k = 0; k < kCountKeys.size(); ++k)
      if (key == kCountKeys[k] && r.Int(value, v, 0, INT32_MAX)) counts[k] = v;
    if (key == "LsubAlg") {
      // An unreadable value, or one outside 1..3, falls back to 1. The combo therefore always gets
      // an index from 0 to 2.
      cfg.LsubAlg = r.Int(value, v, 1, 3) ? v : 1;
      r.Combo("combo_leaktype", cfg.LsubAlg - 1);
    }
    // Every key also reaches the boolean keys, whatever the lines above matched.
    r.ApplyBoolKey(key, value, BoolKeys());
  });
  if (!own) return r.Finish(false);

  const VCCorrectionLinks& l = file_links.vc;
  const int32_t steps = VCSteps();
  std::vector<Reader::StepSection> sections;
  for (const StepSection& s : kSections)
    sections.push_back({s.name, s.flag, l.flags[s.flag], l.values[s.value]});
  const bool restored = r.ReadStepFile(sections, counts, steps, rec.TraceLength);
  // The total is counted again from the flags as they stand after reading, over all eight arrays.
  // The announced counts are not used for it.
  int32_t total = 0;
  for (uint8_t* f : l.flags) total += CountFlags(f, steps);
  if (l.corrTotal) *l.corrTotal = total;
  return r.FinishCorrections(restored, total);
}

}  // namespace

// Runs through ReadWhole, so a damaged file puts the saved state back and turns the label black.
SettingsFileReport LoadVCSettings(SettingsView& view) {
  return ReadWhole("lab_vcsettings", view, ReadVCFile);
}

}  // namespace ovn

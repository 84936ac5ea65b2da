// The I-V variant of the analysis settings file: the I-V settings, and the
// corrected values of ten per-step results as (step, value) pairs.
#include <algorithm>
#include <array>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "settings/analysis_file.h"
#include "settings/settings_io.h"

namespace ovn {

using namespace settings_file;

namespace {

// Section names the header announces: the three sample-mark sections, then the ten per-step
// sections in the order StepSections lists them and SaveIVSettings writes them.
constexpr const char* kIVData =
    "ignoresect;roisect;roitype;ivvrest;ivvmmaxt;ivvmmax;ivvmend;ivadpt;ivvmadpmax;ivtauonset;"
    "ivtaudecay;ivcapac;ivlat;";

// The eight correction counts, in header order, with their flag arrays.
struct CountKey {
  const char* key;
  uint8_t* flags;
};
// The position of each entry is the count index: StepSection::count and the reader's counts[k]
// refer to it, so reordering these entries would pair sections with the wrong flags.
std::array<CountKey, 8> CountKeys() {
  return {{{"VrestCNum", iv.IVCorrVrest},
           {"VmmaxCNum", iv.IVCorrVmmax},
           {"VmendCNum", iv.IVCorrVmend},
           {"VmADPmaxCNum", iv.IVCorrVmADPmax},
           {"VmTauOnCNum", iv.IVCorrTauOn},
           {"VmTauOffCNum", iv.IVCorrTauOff},
           {"VmCapacCNum", iv.IVCorrCapac},
           {"SpLatCNum", iv.IVCorrSpLat}}};
}

// The ten per-step sections: the count that sizes each, whether reading it
// sets the flag (the second of a pair of sections lists the same steps), and
// the result array.
struct StepSection {
  const char* name;
  int count;  // index into CountKeys
  bool setsFlag;
  float* values;
};
// Pairs share a count: ivvmmaxt and ivvmmax use index 1, and ivadpt and ivvmadpmax use index 3, so
// each pair lists the same steps.
std::array<StepSection, 10> StepSections() {
  return {{{"ivvrest", 0, true, iv.IVVrest},
           {"ivvmmaxt", 1, true, iv.IVVmMaxT},
           {"ivvmmax", 1, false, iv.IVVmMax},
           {"ivvmend", 2, true, iv.IVVmEnd},
           {"ivadpt", 3, true, iv.IVAdpT},
           {"ivvmadpmax", 3, false, iv.IVVmAdpMax},
           {"ivtauonset", 4, true, iv.IVTauOn},
           {"ivtaudecay", 5, true, iv.IVTauOff},
           {"ivcapac", 6, true, iv.IVCapac},
           {"ivlat", 7, true, iv.IVSpLatency}}};
}

struct RealKey {
  const char* key;
  float* setting;
  const char* edit;
};
// SaveIVSettings writes these by index, with IVSpNumLimit between [2] and [3], so reordering them
// changes the header's line order.
std::array<RealKey, 4> RealKeys() {
  return {{{"IVResistLimit", &cfg.IVResistLimit, "ed_ivresistlimit"},
           {"IVResistMid", &cfg.IVResistMid, "ed_resistmidpoint"},
           {"IVVsagMid", &cfg.IVVsagMid, "ed_vsagmidpoint"},
           {"IVCSpikeLimit", &cfg.IVCSpikeLimit, "ed_cumspikelimit"}}};
}

std::array<BoolKey, 4> BoolKeys() {
  return {{{"Fit2Resist", &cfg.Fit2Resist, "cb_fitresistdouble"},
           {"Fit2Vsag", &cfg.Fit2Vsag, "cb_fitvsagdouble"},
           {"SpCountWeight", &cfg.SpCountWeight, "cb_spikecountweight"},
           {"SpkSpline", &cfg.SpkSpline, "cb_spkspline"}}};
}

// Keeps the flag and value arrays within bounds: an EpisodeCount of -1 gives 0 steps, and one
// above kMaxEpisodes gives kMaxEpisodes.
int32_t IVSteps() {
  return std::clamp<int32_t>(rec.EpisodeCount, 0, kMaxEpisodes);
}

}  // namespace

SettingsWrite SaveIVSettings() {
  const int32_t steps = IVSteps();
  HeaderText h;
  h.AddTaskStart(1, kIVData);
  // Each count is taken over the clamped steps; the reader sizes the step sections from these
  // counts.
  for (const CountKey& c : CountKeys()) h.Add(c.key, std::to_string(CountFlags(c.flags, steps)));
  const auto reals = RealKeys();
  h.Add(reals[0].key, FormatSetting(*reals[0].setting, 6, 1));
  h.Add(reals[1].key, FormatSetting(*reals[1].setting, 6, 1));
  h.Add(reals[2].key, FormatSetting(*reals[2].setting, 6, 1));
  h.Add("IVSpNumLimit", std::to_string(cfg.IVSpNumLimit));
  h.Add(reals[3].key, FormatSetting(*reals[3].setting, 6, 1));
  AddBoolKeys(h, BoolKeys());

  // The sample marks come first, then one run of (step, value) pairs per step section, matching
  // the order in kIVData.
  std::vector<float> sections;
  AppendSampleMarks(sections);
  const auto counts = CountKeys();
  for (const StepSection& s : StepSections())
    AppendStepPairs(sections, counts[s.count].flags, s.values, steps);
  return WriteAnalysisFile(1, cfg.IVSettingsChanged, h, sections);
}

namespace {

SettingsFileReport ReadIVFile(SettingsView& win) {
  Reader r(1, win, "lab_ivsettings");
  if (auto early = r.OpenHeader(true)) return *early;

  const auto countKeys = CountKeys();
  int64_t counts[8] = {};
  // own is false when the header does not belong to this task; the reader then stops before
  // touching any step section.
  const bool own = r.ApplyHeader(1, [&](std::string_view key, std::string_view value) {
    int32_t v = 0;
    float f = 0;
    for (size_t k = 0; k < countKeys.size(); ++k)
      if (key == countKeys[k].key && r.Int(value, v, 0, INT32_MAX)) counts[k] = v;
    for (const RealKey& rk : RealKeys())
      if (key == rk.key && r.Real(value, f)) {
        *rk.setting = f;
        r.Edit(rk.edit, f, 1);  // the file's one decimal: -70 shows as -70.0
      }
    // Unlike the counts, any int32 is accepted here, negative values included.
    if (key == "IVSpNumLimit" && r.Int(value, v, INT32_MIN, INT32_MAX)) {
      cfg.IVSpNumLimit = v;
      r.Edit("ed_spnumlimit", v);
    }
    r.ApplyBoolKey(key, value, BoolKeys());
  });
  if (!own) return r.Finish(false);

  const int32_t steps = IVSteps();
  std::vector<Reader::StepSection> sections;
  for (const StepSection& s : StepSections())
    sections.push_back(
        {s.name, s.count, s.setsFlag ? countKeys[s.count].flags : nullptr, s.values});
  const bool restored = r.ReadStepFile(sections, counts, steps, rec.TraceLength);
  int32_t total = 0;
  // The total is recounted from the flags as they stand after reading, over the clamped steps,
  // instead of from the header's counts.
  for (const CountKey& c : countKeys) total += CountFlags(c.flags, steps);
  iv.IVCorrTotal = total;
  return r.FinishCorrections(restored, total);
}

}  // namespace

SettingsFileReport LoadIVSettings(SettingsView& view) {
  return ReadWhole("lab_ivsettings", view, ReadIVFile);
}

}  // namespace ovn

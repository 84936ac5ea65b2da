// The MEA variant of the analysis settings file: the plate geometry, the
// three spike-train settings of the MEA page, the ignored sections, the
// ranges of interest and the threshold of every electrode of the plate
// (through the links the MEA module aims at its tables, file_links.mea).
//
// The recording's own header is authoritative for the plate: WellNum= and
// ElNum= of the file only describe the stored threshold rows, and thresholds
// are restored only when the file's plate has the recording's wells.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "readers/formats/ovnb.h"
#include "settings/analysis_file.h"
#include "settings/settings_io.h"

namespace ovn {

using namespace settings_file;

namespace {

constexpr const char* kMEAData = "ignoresect;roisect;roitype;meavth;";

// Threshold rows of a plate: rows x width values as the file stores them;
// the table (nullptr when unlinked or for another plate type).
struct ThresholdLayout {
  int rows = 0, width = 0;
  float* table = nullptr;
};
ThresholdLayout LayoutFor(int64_t wells) {
  const MEAThresholdLinks& l = file_links.mea;
  if (wells == 1) return {1, 64, l.thresholds1};
  if (wells == 24) return {24, 16, l.thresholds24};
  if (wells == 48) return {48, 16, l.thresholds48};
  return {};
}

std::array<RealEditKey, 3> RealKeys() {
  return {{{"SDFWidth", &cfg.SDFWidth, 3, "ed_measdfw", 2, 6},
           {"SDFDt", &cfg.SDFDt, 2, "ed_measdfdt", 1, 5},
           {"MaxIntraB", &cfg.MaxIntraB, 3, "ed_meamaxintraburst", 2, 6}}};
}

}  // namespace

SettingsWrite SaveMEASettings() {
  HeaderText h;
  h.AddHeadStart(5, kMEAData);
  h.Add("WellNum", std::to_string(ovnb.WellNum));
  h.Add("ElNum", std::to_string(ovnb.ElNum));
  h.AddCounts();
  h.Add("CorrNum", std::to_string(std::max<int32_t>(ev.EventCorrCount, 0)));
  h.AddPlotBoxes(5);
  for (const RealEditKey& rk : RealKeys())
    h.Add(rk.key, FormatSetting(*rk.setting, 6, rk.decimals));

  std::vector<float> sections;
  AppendSampleMarks(sections);
  const ThresholdLayout t = LayoutFor(rec.PlateWells);
  for (int i = 0; i < t.rows * t.width; ++i) sections.push_back(t.table ? t.table[i] : 0.0f);
  return WriteAnalysisFile(5, cfg.MEASettingsChanged, h, sections);
}

namespace {

SettingsFileReport ReadMEAFile(SettingsView& win) {
  Reader r(5, win, "lab_measettings");
  if (auto early = r.OpenHeader()) return *early;

  int32_t fileWells = 0, fileEls = 0;
  // The text of each line, as the file gives it (none: no such line).
  std::optional<std::string> wellsText, elsText;
  const bool ownTask = r.ApplyHeader(0, [&](std::string_view key, std::string_view value) {
    int32_t v = 0;
    if (key == "WellNum" || key == "ElNum") {
      (key == "WellNum" ? fileWells : fileEls) = r.Int(value, v, 1, 1023) ? v : 0;
      (key == "WellNum" ? wellsText : elsText) = std::string(value);
    }
    r.ApplyRealEditKey(key, value, RealKeys());
  });
  if (!ownTask) return r.Finish(false);
  if (!r.SectionsReadable()) return r.Finish(false);

  const ThresholdLayout stored = LayoutFor(fileWells);
  std::vector<float> ignore, roi, types, thresholds;
  const int64_t values = static_cast<int64_t>(stored.rows) * stored.width;
  // Without a plate type the file names (WellNum= 0, not read, or not 1, 24
  // or 48) the threshold section has no count: it takes what the file holds
  // beyond the marks, and none of it is restored; the marks still count.
  // What it takes must be a table the writer writes: the rows of a plate
  // with thresholds, or none for a plate of another type, whose WellNum=
  // line says so (the writer always writes one). Named before the marks it
  // leaves them nowhere to begin.
  std::vector<int64_t> tableSizes = {64, 24 * 16, 48 * 16};
  if (fileWells != 0) tableSizes.insert(tableSizes.begin(), 0);
  if (!r.ReadSections({{"ignoresect", r.common.ignoreNum, 2, kMaxSections, &ignore},
                       {"roisect", r.common.roiNum, 2, kMaxSections, &roi},
                       {"roitype", r.common.roiNum, 1, kMaxSections, &types},
                       {"meavth", values, 1, values, &thresholds, stored.rows == 0, tableSizes}}))
    return r.Finish(false);
  const int64_t samples = ovnb.OvnbSamples > 0 ? ovnb.OvnbSamples : rec.TraceLength;
  // A file without the counts says nothing of the marks in force.
  if (r.common.MarksCounted() || !ignore.empty() || !roi.empty())
    r.CommitSampleMarks(ignore, roi, types, samples);

  const ThresholdLayout own = LayoutFor(rec.PlateWells);
  // A WellNum or ElNum of 0 (no line, or not 1..1023) restores no
  // threshold; stored thresholds (not 0) left out for it are named.
  const bool anyStored =
      std::any_of(thresholds.begin(), thresholds.end(), [](float x) { return x != 0.0f; });
  const auto unusable = [](const char* key, const std::optional<std::string>& text) {
    return text ? std::string(key) + "=" + *text + " is not a number from 1 to 1023"
                : std::string("the file gives no ") + key + "=";
  };
  if (fileWells == 0) {
    if (anyStored)
      r.Fault("section meavth: " + unusable("WellNum", wellsText) +
              "; its thresholds are left out");
  } else if (fileWells != rec.PlateWells) {
    r.Fault("section meavth: the file's plate (WellNum=" + std::to_string(fileWells) +
            ") is not the recording's plate of " + std::to_string(rec.PlateWells) +
            " wells; its thresholds are left out");
  } else if (fileEls == 0 && own.width > 0) {
    if (anyStored)
      r.Fault("section meavth: " + unusable("ElNum", elsText) + "; its thresholds are left out");
  } else if (fileEls > own.width && own.width > 0) {
    // Rows of ElNum values would run past the rows of the table.
    r.Fault("section meavth: ElNum=" + std::to_string(fileEls) + " is more than a row of " +
            std::to_string(own.width) + " electrodes; its thresholds are left out");
  } else if (own.table && static_cast<int64_t>(thresholds.size()) == values) {
    const int n = std::min<int64_t>({fileEls, own.width, ovnb.ElNum});
    int bad = 0;
    for (int w = 0; w < own.rows; ++w)
      for (int e = 0; e < n; ++e) {
        const float x = thresholds[static_cast<size_t>(w) * own.width + e];
        if (std::isfinite(x))
          own.table[w * own.width + e] = x;
        else
          ++bad;
      }
    if (bad) r.Fault(std::to_string(bad) + " threshold(s) that are not numbers, left out");
  }
  return r.Finish(true);
}

}  // namespace

SettingsFileReport LoadMEASettings(SettingsView& view) {
  return ReadWhole("lab_measettings", view, ReadMEAFile);
}

}  // namespace ovn

// The spike-train variant of the analysis settings file: the spike-train
// settings, the ignored sections and the ranges of interest.
//
// A recording with a sampled trace keeps its marks as sample positions
// (IgnoredSections, RoiRanges); a spike-time recording (TraceHasSamples 0,
// also the multi-unit view) keeps them in seconds (IgnoredTimeSections,
// RoiTimeRanges). The file stores the arrays of the recording's own kind and
// names their units in IgnoreUnit= and ROIUnit= ("samples" or "s"). A file
// without these lines has ignored sections in samples and ranges in seconds;
// the reader converts what it can with the sample interval and drops what it
// cannot (sample positions of a recording that has no samples).
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "settings/analysis_file.h"
#include "settings/settings_io.h"

namespace ovn {

using namespace settings_file;

namespace {

constexpr const char* kSpTData = "ignoresect;roisect;roitype;";

// In header order, with SDFType after none and MinSpInB/BAlgorithm between.
std::array<RealEditKey, 6> RealKeys() {
  return {{{"SDFWidth", &cfg.SDFWidth, 3, "ed_sptsdfw", 2, 6},
           {"SDFDt", &cfg.SDFDt, 2, "ed_sptsdfdt", 1, 5},
           {"MaxIntraB", &cfg.MaxIntraB, 3, "ed_sptmaxintraburst", 2, 6},
           {"MinInterB", &cfg.MinInterB, 3, "ed_sptmininterburst", 2, 6},
           {"MaxISIH", &cfg.MaxISIH, 3, "ed_sptmaxisihist", 2, 6},
           {"BinISIH", &cfg.BinISIH, 2, "ed_sptbinisihist", 1, 6}}};
}

// Converts (start, end) pairs between seconds and samples; false when the
// recording has no sample interval.
bool Convert(std::vector<float>& pairs, bool toSamples) {
  if (pairs.empty()) return true;
  if (!rec.TraceHasSamples || !(rec.SampleInterval > 0)) return false;
  for (float& x : pairs)
    x = toSamples ? static_cast<float>(std::floor(x / rec.SampleInterval + 0.5))
                  : static_cast<float>(x * rec.SampleInterval);
  return true;
}

}  // namespace

SettingsWrite SaveSpTSettings() {
  const bool samples = rec.TraceHasSamples != 0;
  HeaderText h;
  h.AddTaskStart(3, kSpTData);
  const auto reals = RealKeys();
  h.Add("SDFType", std::to_string(cfg.SDFType));
  for (int k = 0; k < 4; ++k)
    h.Add(reals[k].key, FormatSetting(*reals[k].setting, 6, reals[k].decimals));
  h.Add("MinSpInB", std::to_string(cfg.MinSpInB));
  h.Add("BAlgorithm", std::to_string(cfg.BAlgorithm));
  for (int k = 4; k < 6; ++k)
    h.Add(reals[k].key, FormatSetting(*reals[k].setting, 6, reals[k].decimals));
  h.Add("ISIHistParzen", BoolText(cfg.ISIHistParzen));
  h.Add("IgnoreUnit", samples ? "samples" : "s");
  h.Add("ROIUnit", samples ? "samples" : "s");

  std::vector<float> sections;
  if (samples) {
    AppendSampleMarks(sections);
  } else {
    const int ni = std::clamp<int>(view.IgnoredCount, 0, kMaxSections);
    const int nr = std::clamp<int32_t>(view.RoiCount, 0, kMaxSections);
    for (int k = 1; k <= ni; ++k) {
      sections.push_back(view.IgnoredTimeSections[k].start);
      sections.push_back(view.IgnoredTimeSections[k].end);
    }
    for (int k = 1; k <= nr; ++k) {
      sections.push_back(view.RoiTimeRanges[k].start);
      sections.push_back(view.RoiTimeRanges[k].end);
    }
    for (int k = 1; k <= nr; ++k) sections.push_back(static_cast<float>(view.RoiTypes[k]));
  }
  return WriteAnalysisFile(3, cfg.SpTSettingsChanged, h, sections);
}

namespace {

SettingsFileReport ReadSpTFile(SettingsView& win) {
  Reader r(3, win, "lab_sptsettings");
  if (auto early = r.OpenHeader()) return *early;

  bool ignoreInSeconds = false, roiInSeconds = true;  // the layout without unit lines
  const bool own = r.ApplyHeader(1, [&](std::string_view key, std::string_view value) {
    int32_t v = 0;
    if (key == "SDFType" || key == "BAlgorithm") {
      // The setting takes the value; the combo shows it when it has the item.
      if (r.Int(value, v, INT32_MIN, INT32_MAX)) {
        (key == "SDFType" ? cfg.SDFType : cfg.BAlgorithm) = v;
        if (v >= 1 && v <= (key == "SDFType" ? 5 : 3))
          r.Combo(key == "SDFType" ? "combo_sdftype" : "combo_sptburstalg", v - 1);
      }
    } else if (key == "MinSpInB") {
      // The edit shows the file's text as it stands ("05").
      if (r.Int(value, v, INT32_MIN, INT32_MAX)) {
        cfg.MinSpInB = v;
        r.EditText("ed_sptmininbspnum", std::string(value));
      }
    } else if (key == "ISIHistParzen") {
      cfg.ISIHistParzen = IsTrueText(value);
      r.Check("cb_isihistparzen", cfg.ISIHistParzen);
    } else if (key == "IgnoreUnit" || key == "ROIUnit") {
      // Another unit is passed over: the unit of a file without the line.
      if (value == "s" || value == "samples")
        (key == "IgnoreUnit" ? ignoreInSeconds : roiInSeconds) = value == "s";
    }
    r.ApplyRealEditKey(key, value, RealKeys());
  });
  if (!own) return r.Finish(false);

  bool restored = false;
  if ((r.common.ignoreNum != 0 || r.common.roiNum != 0) && r.SectionsReadable()) {
    std::vector<float> ignore, roi, types;
    if (!r.ReadSections({{"ignoresect", r.common.ignoreNum, 2, kMaxSections, &ignore},
                         {"roisect", r.common.roiNum, 2, kMaxSections, &roi},
                         {"roitype", r.common.roiNum, 1, kMaxSections, &types}}))
      return r.Finish(false);
    const bool samples = rec.TraceHasSamples != 0;
    if (ignoreInSeconds == samples && !Convert(ignore, samples)) {
      r.Fault("ignored sections in samples for a recording without samples");
      ignore.clear();
    }
    if (roiInSeconds == samples && !Convert(roi, samples)) {
      r.Fault("ranges of interest in samples for a recording without samples");
      roi.clear();
    }
    if (samples)
      r.CommitSampleMarks(ignore, roi, types, rec.TraceLength);
    else
      r.CommitTimeMarks(ignore, roi, types, rec.RecordingDuration);
    restored = HasMarks();
  } else if (r.common.ignoreNum == 0 && r.common.roiNum == 0) {
    r.NothingAnnounced();
    // No section and no range: the recording holds none either.
    if (r.common.MarksCounted()) {
      if (rec.TraceHasSamples)
        r.CommitSampleMarks({}, {}, {}, rec.TraceLength);
      else
        r.CommitTimeMarks({}, {}, {}, rec.RecordingDuration);
    }
  }
  return r.Finish(restored);
}

}  // namespace

SettingsFileReport LoadSpTSettings(SettingsView& view) {
  return ReadWhole("lab_sptsettings", view, ReadSpTFile);
}

}  // namespace ovn

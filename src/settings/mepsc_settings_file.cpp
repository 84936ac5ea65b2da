// The mEPSC variant of the analysis settings file: the mEPSC settings, and
// the log of events corrected by hand (positions, then levels).
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"
#include "settings/analysis_file.h"
#include "settings/global_settings.h"
#include "settings/settings_edits.h"
#include "settings/settings_io.h"

namespace ovn {

using namespace settings_file;

namespace {

// The names of the nine sections that follow the header, in the order they are written: ignored
// ranges, ROI ranges, ROI types, then the three position blocks and the three level blocks of the
// correction log. ReadMEPSCFile asks for the same nine in the same order.
constexpr const char* kMepscData =
    "ignoresect;roisect;roitype;eventcpos;eventcrefpos;eventcendpos;eventcpeak;eventcref;"
    "eventcend;";

// A real of the task: written with 2 decimals, shown in its edit with
// `shown` decimals.
struct RealKey {
  // The header key, which the read matches exactly.
  const char* key;
  // The setting in cfg that the key is written from and read into.
  float* setting;
  // The edit that shows the value after a read.
  const char* edit;
  // The decimals that r.Edit gets, e.g. MIEIHstMax shows 2 and MEstimNoise shows 1; the file
  // always holds 2.
  int shown;
  // Only the read uses this: it sets it to five times the value read.
  float* fivefold;  // the area histogram companion, or nullptr
};
// The save writes entries by index (0..2, 3..6, 7..8) between other keys, so reordering these rows
// reorders the header. The read matches by key, so order does not matter there.
std::array<RealKey, 9> RealKeys() {
  return {{{"MEstimNoise", &cfg.MEstimNoise, "ed_mepscestimnoise", 1, nullptr},
           {"MMaxRiseTime", &cfg.MMaxRiseTime, "ed_maxmepscrisetime", 1, nullptr},
           {"MMaxDecayTime", &cfg.MMaxDecayTime, "ed_maxmepscdecaytime", 1, nullptr},
           {"MIEIHstMax", &cfg.MIEIHstMax, "ed_ieihistmax", 2, nullptr},
           {"MIEIHstBin", &cfg.MIEIHstBin, "ed_ieihistbin", 1, nullptr},
           {"MAmpHstMax", &cfg.MAmpHstMax, "ed_amphistmax", 1, &cfg.AreaHstMax},
           {"MAmpHstBin", &cfg.MAmpHstBin, "ed_amphistbin", 2, &cfg.AreaHstBin},
           {"MAmpThMin", &cfg.MAmpThMin, "ed_ampthmin", 2, nullptr},
           {"MAmpThMax", &cfg.MAmpThMax, "ed_ampthmax", 1, nullptr}}};
}

// In header order, after MAmpHstBin.
std::array<BoolKey, 6> BoolKeys() {
  // The first row has no edit; AddBoolKeys writes all six between MAmpHstBin and MAmpThMin.
  return {{{"MEstimNoiseAllowed", &cfg.MEstimNoiseAllowed, nullptr},
           {"MOutwardCurr", &cfg.MOutwardCurr, "cb_mipsc"},
           {"MBiExponent", &cfg.MBiExponent, "cb_mepscbiexp"},
           {"MSavGolSmooth", &cfg.MSavGolSmooth, "cb_mepscsavgol"},
           {"MIEIHistParzen", &cfg.MIEIHistParzen, "cb_ieihistparzen"},
           {"MAmpHistParzen", &cfg.MAmpHistParzen, "cb_amphistparzen"}}};
}

}  // namespace

// The count is clamped, so CorrNum and each log section agree, e.g. an EventCorrCount of -3 writes
// 0 entries and one above kCorrLogCapacity writes kCorrLogCapacity.
SettingsWrite SaveMEPSCSettings() {
  const int32_t n = std::clamp<int32_t>(ev.EventCorrCount, 0, kCorrLogCapacity);
  HeaderText h;
  // Task 2 here matches the Reader and WriteAnalysisFile calls for this file.
  h.AddHeadStart(2, kMepscData);
  h.AddCounts();
  h.Add("CorrNum", std::to_string(n));
  h.AddPlotBoxes(2);
  h.AddChannelLines();
  const auto reals = RealKeys();
  h.Add("MAlgorithm", std::to_string(cfg.MAlgorithm));
  // Each real goes out via FormatSetting(x, 6, 2): two decimals, leading blanks trimmed.
  for (int k = 0; k < 3; ++k) h.Add(reals[k].key, FormatSetting(*reals[k].setting, 6, 2));
  h.Add("MSmoothOrder", std::to_string(cfg.MSmoothOrder));
  for (int k = 3; k < 7; ++k) h.Add(reals[k].key, FormatSetting(*reals[k].setting, 6, 2));
  AddBoolKeys(h, BoolKeys());
  for (int k = 7; k < 9; ++k) h.Add(reals[k].key, FormatSetting(*reals[k].setting, 6, 2));
  h.Add("MAmpTh", BoolText(cfg.MAmpTh));

  // Every section is one flat float vector: the sample marks first, then n peak, onset and end
  // positions (converted to float), then n levels of each.
  std::vector<float> sections;
  AppendSampleMarks(sections);
  for (const int32_t* a : {ev.EventCorrPeakPos, ev.EventCorrRefPos, ev.EventCorrEndPos})
    for (int32_t k = 0; k < n; ++k) sections.push_back(static_cast<float>(a[k]));
  for (const float* a : {ev.EventCorrPeakLevel, ev.EventCorrRefLevel, ev.EventCorrEndLevel})
    for (int32_t k = 0; k < n; ++k) sections.push_back(a[k]);
  return WriteAnalysisFile(2, cfg.MEPSCSettingsChanged, h, sections);
}

namespace {

// A null from OpenHeader means the header is open; any other result ends the read with that
// report.
SettingsFileReport ReadMEPSCFile(SettingsView& win) {
  Reader r(2, win, "lab_mepscsettings");
  if (auto early = r.OpenHeader()) return *early;

  int64_t corrNum = 0;
  // The callback runs once per header key. When ApplyHeader returns false, no section is read and
  // the read ends with Finish(false).
  const bool own = r.ApplyHeader(2, [&](std::string_view key, std::string_view value) {
    int32_t v = 0;
    float f = 0;
    if (key == "CorrNum") {
      // CorrNum outside 0..INT32_MAX or unreadable leaves corrNum as it was, 0 unless an earlier
      // CorrNum line set it.
      if (r.Int(value, v, 0, INT32_MAX)) corrNum = v;
    } else if (key == "MAlgorithm") {
      // An unreadable or out-of-range algorithm becomes 1. The combo index is the algorithm minus
      // one, e.g. 3 selects index 2.
      cfg.MAlgorithm = r.Int(value, v, 1, 3) ? static_cast<uint8_t>(v) : 1;
      r.Combo("combo_mepscalg", cfg.MAlgorithm - 1);
    } else if (key == "MSmoothOrder") {
      // Only an order of 0..9 is taken; another touches nothing.
      if (r.Int(value, v, 0, 9)) {
        cfg.MSmoothOrder = v;
        r.Edit("ed_mepscsmooth", v);
      }
    } else if (key == "MAmpTh") {
      cfg.MAmpTh = IsTrueText(value);
      r.Check("cb_ampth", cfg.MAmpTh);
    }
    // This runs for every key, not just unmatched ones. An unreadable real leaves both setting and
    // edit unchanged; a read MAmpHstMax of 40 sets AreaHstMax to 200.
    for (const RealKey& rk : RealKeys())
      if (key == rk.key && r.Real(value, f)) {
        *rk.setting = f;
        if (rk.fivefold) *rk.fivefold = static_cast<float>(5.0 * f);
        r.Edit(rk.edit, f, rk.shown);
      }
    // ApplyBiExponentEffects runs only when this key was MBiExponent and ApplyBoolKey took it.
    if (r.ApplyBoolKey(key, value, BoolKeys()) && key == "MBiExponent") ApplyBiExponentEffects(win);
  });
  if (!own) return r.Finish(false);

  bool restored = false;
  // Sections are read only if the header announced something and the reader can reach them. With
  // counts announced but sections unreadable, neither branch runs: the log and marks stay as they
  // were and restored is false.
  if ((r.common.ignoreNum != 0 || r.common.roiNum != 0 || corrNum != 0) && r.SectionsReadable()) {
    std::vector<float> ignore, roi, types;
    std::array<std::vector<float>, 6> log;
    // Each row gives the name, the announced count, values per entry, the cap and the target. On
    // failure nothing has touched ev or the marks yet, so the old log count is reported.
    if (!r.ReadSections({{"ignoresect", r.common.ignoreNum, 2, kMaxSections, &ignore},
                         {"roisect", r.common.roiNum, 2, kMaxSections, &roi},
                         {"roitype", r.common.roiNum, 1, kMaxSections, &types},
                         {"eventcpos", corrNum, 1, kCorrLogCapacity, &log[0]},
                         {"eventcrefpos", corrNum, 1, kCorrLogCapacity, &log[1]},
                         {"eventcendpos", corrNum, 1, kCorrLogCapacity, &log[2]},
                         {"eventcpeak", corrNum, 1, kCorrLogCapacity, &log[3]},
                         {"eventcref", corrNum, 1, kCorrLogCapacity, &log[4]},
                         {"eventcend", corrNum, 1, kCorrLogCapacity, &log[5]}}))
      return r.FinishCorrections(false, ev.EventCorrCount);
    r.CommitSampleMarks(ignore, roi, types, rec.TraceLength);
    // An entry is kept only when all six sections hold it, its positions lie
    // inside the recording in the order onset, peak, end (a reversed event
    // would give a negative decay time and an area of 0) and its levels are
    // numbers.
    size_t entries = log[0].size();
    // Only entries present in all six sections are used, e.g. sizes 10, 10, 9, 10, 10, 10 give 9.
    for (const auto& a : log) entries = std::min(entries, a.size());
    // A mismatch is reported only while CorrNum is within capacity.
    if (entries != static_cast<size_t>(std::max<int64_t>(corrNum, 0)) &&
        corrNum <= kCorrLogCapacity)
      r.Fault("corrected-event sections hold fewer entries than CorrNum=" +
              std::to_string(corrNum));
    // Each dropped entry is counted once, under the first check it fails, in the order below. For
    // example, an entry with a position outside the recording and a NaN level counts as bad, not
    // badLevel.
    int32_t n = 0, bad = 0, badPos = 0, badLevel = 0, reversed = 0;
    for (size_t k = 0; k < entries; ++k) {
      int64_t pos[3];
      bool numbers = true, ok = true;
      for (int a = 0; a < 3; ++a) numbers = numbers && std::isfinite(log[a][k]);
      if (!numbers) {
        ++badPos;
        continue;
      }
      for (int a = 0; a < 3; ++a)
        ok = ok && FloatToInt(log[a][k], pos[a]) && pos[a] >= 0 && pos[a] < rec.TraceLength;
      if (!ok) {
        ++bad;
        continue;
      }
      bool levels = true;
      for (int a = 3; a < 6; ++a) levels = levels && std::isfinite(log[a][k]);
      if (!levels) {
        ++badLevel;
        continue;
      }
      // pos: peak, onset, end.
      if (pos[1] > pos[0] || pos[0] > pos[2]) {
        ++reversed;
        continue;
      }
      // Kept entries are packed from index 0, so dropped ones leave no gaps.
      ev.EventCorrPeakPos[n] = static_cast<int32_t>(pos[0]);
      ev.EventCorrRefPos[n] = static_cast<int32_t>(pos[1]);
      ev.EventCorrEndPos[n] = static_cast<int32_t>(pos[2]);
      ev.EventCorrPeakLevel[n] = log[3][k];
      ev.EventCorrRefLevel[n] = log[4][k];
      ev.EventCorrEndLevel[n] = log[5][k];
      ++n;
    }
    if (bad) r.Fault(std::to_string(bad) + " corrected event(s) outside the recording");
    if (badPos)
      r.Fault(std::to_string(badPos) + " corrected event(s) with a position that is not a number");
    if (badLevel)
      r.Fault(std::to_string(badLevel) + " corrected event(s) with a level that is not a number");
    if (reversed)
      r.Fault(std::to_string(reversed) +
              " corrected event(s) whose onset, peak and end are not in this order, left out");
    // Slots at index n and beyond keep their old contents; only the count shrinks.
    ev.EventCorrCount = n;
    restored = n > 0 || HasMarks();
    // view is the global view state, not win; the y range is recalculated only when ignored
    // sections exist.
    if (view.IgnoredCount > 0) win.RecalcTraceYRange();
  } else if (r.common.ignoreNum == 0 && r.common.roiNum == 0 && corrNum == 0) {
    r.NothingAnnounced();
    // No section, no range and no corrected event: the recording holds
    // none either, also when the reader runs over the user's work ("Load
    // last settings" switched on).
    if (r.common.MarksCounted()) r.CommitSampleMarks({}, {}, {}, rec.TraceLength);
    ev.EventCorrCount = 0;
  }
  // In every branch that gets here, the report gives the log count now in force.
  return r.FinishCorrections(restored, ev.EventCorrCount);
}

}  // namespace

// ReadWhole gets the label, the view and the reader that parses this file.
SettingsFileReport LoadMEPSCSettings(SettingsView& view) {
  return ReadWhole("lab_mepscsettings", view, ReadMEPSCFile);
}

}  // namespace ovn

/*
 * Loads the global and per-task analysis settings as the windowed open does, but with no window,
 * and reports the outcome as a "settings" JSON object. BeginSettingsForOpen runs before the
 * recording is opened. LoadSettingsAfterOpen runs after it: it clears per-recording state, links
 * the stores, loads the task's file and prints it. Messages gathered by the first call are kept in
 * g_startMessages until the second call prints them.
 */
#include "load_settings.h"

#include <string>
#include <vector>

#include "analysis/iv/iv_setup.h"
#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/vc/vc_chain.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "readers/open/open_recording.h"
#include "readers/protocol/episodes.h"
#include "settings/analysis_settings.h"
#include "settings/global_settings.h"
#include "settings/settings_io.h"

namespace ovn::probe {

namespace {

// Values outside the listed outcomes give an empty string.
const char* OutcomeText(SettingsFileOutcome o) {
  switch (o) {
    case SettingsFileOutcome::Missing:
      return "missing";
    case SettingsFileOutcome::NotRecognised:
      return "not recognised";
    case SettingsFileOutcome::OtherTask:
      return "other task";
    case SettingsFileOutcome::HeaderOnly:
      return "header only";
    case SettingsFileOutcome::Restored:
      return "restored";
    case SettingsFileOutcome::Damaged:
      return "damaged";
  }
  return "";
}

// Callers cast each value to float, int64_t or bool so that the matching overload writes a JSON
// number or boolean.
void Put(JsonWriter& j, const char* key, float v) {
  j.Key(key);
  j.Float(v);
}
void Put(JsonWriter& j, const char* key, int64_t v) {
  j.Key(key);
  j.Int(v);
}
void Put(JsonWriter& j, const char* key, bool v) {
  j.Key(key);
  j.Bool(v);
}

// The count shown as "Corr.: N" after a voltage-clamp file.
int32_t g_vcCorrTotal = 0;

// Tasks 3 and 5 print the same spike-train settings. Any other task gives an empty "values"
// object.
void PrintSettingsOfTask(JsonWriter& j, int task) {
  j.Key("values");
  j.BeginObject();
  switch (task) {
    case 1:
      Put(j, "IVResistLimit", static_cast<float>(cfg.IVResistLimit));
      Put(j, "IVResistMid", static_cast<float>(cfg.IVResistMid));
      Put(j, "IVVsagMid", static_cast<float>(cfg.IVVsagMid));
      Put(j, "IVSpNumLimit", static_cast<int64_t>(cfg.IVSpNumLimit));
      Put(j, "IVCSpikeLimit", static_cast<float>(cfg.IVCSpikeLimit));
      Put(j, "Fit2Resist", cfg.Fit2Resist != 0);
      Put(j, "Fit2Vsag", cfg.Fit2Vsag != 0);
      Put(j, "SpCountWeight", cfg.SpCountWeight != 0);
      Put(j, "SpkSpline", cfg.SpkSpline != 0);
      Put(j, "IVCorrTotal", static_cast<int64_t>(iv.IVCorrTotal));
      break;
    case 2:
      Put(j, "MAlgorithm", static_cast<int64_t>(cfg.MAlgorithm));
      Put(j, "MEstimNoise", static_cast<float>(cfg.MEstimNoise));
      Put(j, "MMaxRiseTime", static_cast<float>(cfg.MMaxRiseTime));
      Put(j, "MMaxDecayTime", static_cast<float>(cfg.MMaxDecayTime));
      Put(j, "MSmoothOrder", static_cast<int64_t>(cfg.MSmoothOrder));
      Put(j, "MBiExponent", cfg.MBiExponent != 0);
      Put(j, "MAmpTh", cfg.MAmpTh != 0);
      Put(j, "EventCorrCount", static_cast<int64_t>(ev.EventCorrCount));
      break;
    case 3:
    case 5:
      Put(j, "SDFType", static_cast<int64_t>(cfg.SDFType));
      Put(j, "SDFWidth", static_cast<float>(cfg.SDFWidth));
      Put(j, "SDFDt", static_cast<float>(cfg.SDFDt));
      Put(j, "MaxIntraB", static_cast<float>(cfg.MaxIntraB));
      Put(j, "MinInterB", static_cast<float>(cfg.MinInterB));
      Put(j, "MinSpInB", static_cast<int64_t>(cfg.MinSpInB));
      Put(j, "BAlgorithm", static_cast<int64_t>(cfg.BAlgorithm));
      break;
    case 4:
      Put(j, "LsubAlg", static_cast<int64_t>(cfg.LsubAlg));
      Put(j, "Inward", cfg.Inward != 0);
      Put(j, "LeakSub", cfg.LeakSub != 0);
      Put(j, "CapNorm", cfg.CapNorm != 0);
      Put(j, "VCCorrTotal", static_cast<int64_t>(g_vcCorrTotal));
      break;
    default:
      break;
  }
  j.EndObject();
}

// The messages the start shows of the settings file (a file cut short or
// too large), kept for the JSON.
class StartMessages : public NoWindowSettingsView {
 public:
  // Each message is collected instead of shown, in the order given.
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};
std::vector<std::string> g_startMessages;

}  // namespace

// The global settings are read first. The task and LoadSettings flag are then set before
// BeginRecordingSettings sees them.
void BeginSettingsForOpen(int task, const std::filesystem::path& file) {
  InitSettingsFolders();
  StartMessages start;
  LoadGlobalSettings(start);
  // Moved out because `start` is local and the messages are printed by the later call.
  g_startMessages = std::move(start.messages);
  cfg.CurrentTask = static_cast<uint8_t>(task);
  cfg.LoadSettings = 1;
  BeginRecordingSettings(task, file);
}

void LoadSettingsAfterOpen(JsonWriter& j, int task) {
  // What the open sequence clears before the reader.
  view.IgnoredCount = 0;
  view.RoiCount = 0;
  if (task == 1) {
    ClearIVSweepFlags();
    iv.IVCorrTotal = 0;
  }
  if (task == 2 || task == 5) ev.EventCorrCount = 0;
  if (task == 2) cfg.MAmpTh = 0;
  if (task == 4) {
    g_vcCorrTotal = 0;
    PrepareVCAfterOpen();
  }
  if (task == 5) ClearMEAThresholds();
  // The voltage-clamp corrections and the MEA thresholds are read into the
  // analyses' stores, as the window reads them.
  LinkAnalysisStores(&g_vcCorrTotal);

  NoWindowSettingsView none;
  const SettingsFileReport r = LoadAnalysisSettings(task, none);
  // "Leak subtract" only with leak pulses, whatever the file said.
  if (task == 4 && markers.Level3Count == 0) cfg.LeakSub = 0;
  if (task == 1 && view.IgnoredCount > 0) MarkIgnoredSweeps();
  if (task == 2 && open_state.ChannelMapKnown) SetChannelBuffers();

  j.Key("settings");
  j.BeginObject();
  j.StringField("path", AnalysisSettingsPath(task).string());
  j.StringField("outcome", OutcomeText(r.outcome));
  j.Key("faults");
  j.BeginArray();
  for (const std::string& f : r.faults) j.String(f);
  j.EndArray();
  j.Key("notes");
  j.BeginArray();
  for (const std::string& n : r.notes) j.String(n);
  j.EndArray();
  // A refused file's copy beside it ("" when none was kept).
  j.StringField("damagedCopy", r.damagedCopy.string());
  // What the settings file Ovantrellium.ini gave to say at the start.
  j.Key("startMessages");
  j.BeginArray();
  for (const std::string& m : g_startMessages) j.String(m);
  j.EndArray();
  PrintSettingsOfTask(j, task);
  // Only a task 3 spike-time recording keeps its sections in seconds. Every other case prints
  // sample indexes.
  const bool samples = task != 3 || rec.TraceHasSamples;
  // Entry k of the ignored sections (roi false) or ranges of interest, as
  // samples or seconds, ranges with their type.
  auto pair = [&](int k, bool roi) {
    j.BeginArray();
    if (samples) {
      const SampleSection& s = roi ? view.RoiRanges[k] : view.IgnoredSections[k];
      j.Int(s.start);
      j.Int(s.end);
    } else {
      const TimeSection& s = roi ? view.RoiTimeRanges[k] : view.IgnoredTimeSections[k];
      j.Float(s.start);
      j.Float(s.end);
    }
    if (roi) j.Int(view.RoiTypes[k]);
    j.EndArray();
  };
  j.Key("ignored");
  j.BeginArray();
  for (int k = 1; k <= view.IgnoredCount; ++k) pair(k, false);
  j.EndArray();
  j.Key("rois");
  j.BeginArray();
  for (int k = 1; k <= view.RoiCount; ++k) pair(k, true);
  j.EndArray();
  j.Key("plotCodes");
  j.BeginArray();
  // One plot code for each of the four plot slots, 1 to 4, of this task.
  for (int b = 1; b <= 4; ++b) j.Int(PlotCode(task, b));
  j.EndArray();
  j.EndObject();
}

}  // namespace ovn::probe

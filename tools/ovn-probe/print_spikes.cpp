// ovn-probe: the reader-alone entries and the printers of spike-time
// recordings, plate spike lists and ovnb multi-electrode files.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "printers.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"

namespace ovn::probe {

namespace {

// Checked in a fixed order, so when more than one flag is set the 10x6 layout wins over 4x4 and
// 4x4 over 8x8; with none set the caller writes null.
const char* LayoutText() {
  if (cfg.Layout10x6) return "10x6";
  if (ovnb.Layout4x4) return "4x4";
  if (cfg.Layout8x8) return "8x8";
  return nullptr;
}

void Layout(JsonWriter& j) {
  j.Key("layout");
  if (const char* l = LayoutText())
    j.String(l);
  else
    j.Null();
}

// Example: 1 gives "1 well" and 24 gives "24 wells"; 0 gives "0 wells".
std::string PlateType(int64_t wells) {
  return std::to_string(wells) + (wells == 1 ? " well" : " wells");
}

// Name of (well, electrode) of a plate spike list: the one-well name table,
// or the Axion name for lists of 24, 48 and 96 wells, which carry no names.
std::string PlateElectrodeName(const OpenResult& r, int wells, int w, int e) {
  // A one-well list takes its name from the one-well table; an electrode index outside
  // 0..kMaxElectrodes-1 gives an empty name rather than reading past the table.
  if (wells == 1) return e >= 0 && e < kMaxElectrodes ? rec.ElectrodeNames[e] : std::string();
  if (r.format == "Axion spike list") return AxionElectrodeName(wells, w, e);
  // Any other multi-well format has no name source here, so the printer writes null for it.
  return {};
}

// A failed read gets RecordingKind::None, which matches no row of PrintResult's printer table, so
// only the common fields and the reason in "detail" are printed.
OpenResult Result(const ReadStatus& status, RecordingKind kind, const char* format) {
  OpenResult r;
  r.loaded = status.ok;
  r.kind = status.ok ? kind : RecordingKind::None;
  r.format = format;
  r.detail = status.reason;
  return r;
}

}  // namespace

OpenResult ReadASCOnly(const std::filesystem::path& path, int) {
  return Result(ReadASCSpikes(path), RecordingKind::SpikeTimes, "ASC");
}

OpenResult ReadOSFOnly(const std::filesystem::path& path, int) {
  return Result(ReadOSFFile(path), RecordingKind::PlateSpikes, "OSF");
}

OpenResult ReadOvndOnly(const std::filesystem::path& path, int) {
  return Result(ReadOvndSpikes(path), RecordingKind::PlateSpikes, "ovnd");
}

OpenResult ReadSpikeListOnly(const std::filesystem::path& path, int) {
  // DetectCSVKind fills these flags; a file is read only when it is recognised and at most one of
  // axion and multiChannel is set.
  uint8_t multi = 0, axion = 0, multiChannel = 0, recognised = 0;
  DetectCSVKind(path, multi, axion, multiChannel, recognised);
  if (recognised && axion && !multiChannel)
    return Result(ReadAxionCSV(path), RecordingKind::PlateSpikes, "Axion spike list");
  if (recognised && multiChannel && !axion)
    return Result(ReadMultiChannelCSV(path), RecordingKind::PlateSpikes, "Multi Channel CSV");
  if (recognised && !axion && !multiChannel)
    return Result(ReadSpikeColumnsCSV(path), RecordingKind::PlateSpikes, "CSV spike columns");
  // An unrecognised file, or one flagged both Axion and Multi Channel, reaches here and is
  // reported with only this detail.
  OpenResult r;
  r.detail = "not a recognised spike list";
  return r;
}

OpenResult ReadOvnbOnly(const std::filesystem::path& path, int) {
  return Result(ReadOvnbHeader(path), RecordingKind::ElectrodeFile, "ovnb");
}

void PrintSpikeTimes(JsonWriter& j, const OpenResult& r, bool opened) {
  // The count is clamped to 0..kEventCapacity so a bad count never indexes past the spike-time
  // store.
  const int32_t n = std::clamp(ev.SpikeCount, 0, kEventCapacity);
  j.IntField("spike_count", n);
  j.FloatField("recording_duration_s", rec.RecordingDuration);
  j.Key("first_times_s");
  j.BeginArray();
  // At most the first five spike times are listed; "last_time_s" is null when there are no spikes.
  for (int32_t i = 0; i < std::min(n, 5); ++i) j.Float(ev.SpikeTimes[i]);
  j.EndArray();
  j.Key("last_time_s");
  if (n > 0)
    j.Float(ev.SpikeTimes[n - 1]);
  else
    j.Null();
}

void PrintPlateSpikes(JsonWriter& j, const OpenResult& r, bool opened) {
  const int wells = rec.PlateWells;
  const int perWell = MEAElectrodesPerWell(wells);
  j.StringField("plate_type", PlateType(wells));
  j.IntField("plate_wells", wells);
  j.IntField("electrodes_per_well", perWell);
  j.IntField("electrodes_in_use", rec.ElectrodesInUse);
  j.BoolField("multi_unit", cfg.MultiUnitMode != 0);
  if (r.format == "ovnd") Layout(j);
  j.FloatField("recording_duration_s", rec.RecordingDuration);

  // Per (well, electrode) with spikes, keyed as expected.json keys them:
  // {"well": {"electrode": value}}.
  auto perElectrode = [&](const char* key, auto&& print) {
    j.Key(key);
    j.BeginObject();
    for (int w = 0; w < wells; ++w) {
      bool open = false;
      for (int e = 0; e < perWell; ++e) {
        const int32_t* c = MEASpikeCountRef(wells, w, e, 0);
        if (!c || *c == 0) continue;
        if (!open) {
          j.Key(std::to_string(w));
          j.BeginObject();
          open = true;
        }
        j.Key(std::to_string(e));
        print(w, e, *c);
      }
      if (open) j.EndObject();
    }
    j.EndObject();
  };
  // Filled by the first walk only: in the example above total becomes 8 and active 2. The second
  // walk visits the same electrodes, so the name keys match the count keys.
  int64_t total = 0;
  int active = 0;
  perElectrode("counts_by_well_then_electrode", [&](int, int, int32_t c) {
    j.Int(c);
    total += c;
    ++active;
  });
  perElectrode("electrode_names", [&](int w, int e, int32_t) {
    std::string name = PlateElectrodeName(r, wells, w, e);
    if (name.empty())
      j.Null();
    else
      j.String(name);
  });
  j.IntField("spikes", total);
  j.IntField("electrodes_with_spikes", active);
}

void PrintElectrodeFile(JsonWriter& j, const OpenResult& r, bool opened) {
  j.StringField("plate_type", PlateType(ovnb.WellNum));
  j.IntField("plate_wells", ovnb.WellNum);
  j.IntField("electrodes_per_well", ovnb.ElNum);
  j.IntField("electrodes_in_use", rec.ElectrodesInUse);
  j.IntField("channels", ovnb.OvnbChannels);
  Layout(j);
  j.IntField("head_size", ovnb.OvnbHeadSize);
  j.IntField("samples_per_electrode", ovnb.OvnbSamples);
  j.DoubleField("sampling_interval_s", rec.SampleInterval);
  j.DoubleField("recording_duration_s", static_cast<double>(ovnb.OvnbSamples) * rec.SampleInterval);
  // Names in file order: name k belongs to well k div NumEls, electrode k mod NumEls.
  j.Key("electrode_names");
  j.BeginArray();
  // Only 24- and 48-well files use a per-well name table, with at most 16 electrodes a well; all
  // others list kMaxElectrodes names from the one-well table.
  const bool wellTable = ovnb.WellNum == 24 || ovnb.WellNum == 48;
  const int64_t n = wellTable ? ovnb.WellNum * std::min<int64_t>(ovnb.ElNum, 16) : kMaxElectrodes;
  int64_t last = -1;
  std::vector<std::string> names;
  // With ElNum below 1 no name is collected and the array stays empty.
  for (int64_t k = 0; k < n && ovnb.ElNum >= 1; ++k) {
    // Example: 24 wells with ElNum 16 give 384 names, and k = 35 is well 35 / 16 = 2, electrode 35
    // % 16 = 3.
    int64_t w = wellTable ? k / std::min<int64_t>(ovnb.ElNum, 16) : 0;
    int64_t e = wellTable ? k % std::min<int64_t>(ovnb.ElNum, 16) : k;
    const std::string& name = !wellTable           ? rec.ElectrodeNames[e]
                              : ovnb.WellNum == 24 ? rec.ElectrodeNames24[w][e]
                                                   : rec.ElectrodeNames48[w][e];
    names.push_back(name);
    if (!name.empty()) last = k;
  }
  // Trailing empty names are dropped: only names up to the last non-empty one are written, and
  // empty names before it stay so positions keep their meaning.
  for (int64_t k = 0; k <= last; ++k) j.String(names[static_cast<size_t>(k)]);
  j.EndArray();
}

}  // namespace ovn::probe

#include "readers/open/open_spike_files.h"

#include <fstream>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"

namespace ovn {

namespace {

// Task 3 starts every open with no plate and a single train.
void StartSpikeTrainOpen() {
  cfg.MultiUnitMode = 0;
  rec.ElectrodesInUse = 0;
  rec.PlateWells = 0;
}

void ResetSelection() {
  rec.CurrentWell = 0;
  rec.CurrentElectrode = 0;
  rec.CurrentSubChannel = 0;
}

OpenResult Loaded(RecordingKind kind, const char* format) {
  OpenResult r;
  r.loaded = true;
  r.kind = kind;
  r.format = format;
  return r;
}

}  // namespace

OpenResult OpenASCForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  rec.TraceHasSamples = 0;
  ReadASCSpikes(ctx.path);
  if (!rec.DataLoaded) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = "fewer than four spike times, or the first data line is not a number";
    return r;
  }
  return Loaded(RecordingKind::SpikeTimes, "ASC");
}

OpenResult OpenOSFForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  rec.TraceHasSamples = 0;
  // A file that cannot be opened ends the open; ReadOSFFile would take it for
  // an OSF file of no units.
  if (!std::ifstream(ctx.path, std::ios::binary)) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = "the file cannot be opened";
    return r;
  }
  ReadOSFFile(ctx.path);
  cfg.MultiUnitMode = rec.ElectrodesInUse > 1;
  ResetSelection();
  return Loaded(RecordingKind::PlateSpikes, "OSF");
}

OpenResult OpenOvndForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  rec.TraceHasSamples = 0;
  cfg.MultiUnitMode = 1;
  if (!ReadOvndSpikes(ctx.path)) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = "not an ovnd spike file (first line or channel names missing)";
    return r;
  }
  ResetSelection();
  return Loaded(RecordingKind::PlateSpikes, "ovnd");
}

OpenResult OpenCSVForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  uint8_t axion = 0, multiChannel = 0, recognised = 0;
  DetectCSVKind(ctx.path, cfg.MultiUnitMode, axion, multiChannel, recognised);
  bool ok = false;
  const char* format = "";
  if (cfg.MultiUnitMode && recognised) {
    if (!axion && !multiChannel) {
      ok = ReadSpikeColumnsCSV(ctx.path);
      format = "CSV spike columns";
    } else if (axion && !multiChannel) {
      ok = ReadAxionCSV(ctx.path);
      format = "Axion spike list";
    } else if (multiChannel && !axion) {
      ok = ReadMultiChannelCSV(ctx.path);
      format = "Multi Channel CSV";
    }
    rec.TraceHasSamples = 0;
  }
  if (!ok) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = recognised ? "the spike list has no usable header (line 5, line 2 or plate type)"
                          : "not a recognised spike list";
    return r;
  }
  ResetSelection();
  return Loaded(RecordingKind::PlateSpikes, format);
}

OpenResult OpenOvnbForMEA(const OpenContext& ctx) {
  uint8_t valid = 0;
  ReadOvnbHeader(ctx.path, valid);
  if (!valid) {
    OpenResult r = RefuseCR(ctx);
    r.detail = "ovnb header without \"** Ovantrellium\", NumChannels or NumSamples in range";
    return r;
  }
  rec.DataLoaded = 1;
  return Loaded(RecordingKind::ElectrodeFile, "ovnb");
}

}  // namespace ovn

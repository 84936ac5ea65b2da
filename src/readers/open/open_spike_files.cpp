#include "readers/open/open_spike_files.h"

#include <system_error>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"

namespace ovn {

namespace {

// Task 3 starts every open with no plate and a single train. Spike files
// write no sampled trace: a plate's spike views fill the first values of
// fixed-capacity slots all over TraceStore, so its pages are committed 4 KiB
// at a time.
void StartSpikeTrainOpen() {
  cfg.MultiUnitMode = 0;
  rec.ElectrodesInUse = 0;
  rec.PlateWells = 0;
  AdviseSamplePages(rec.TraceStore, kTraceStoreSize, PageUse::Sparse);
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
  const ReadStatus status = ReadASCSpikes(ctx.path);
  if (!status.ok) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = status.reason;
    return r;
  }
  return Loaded(RecordingKind::SpikeTimes, "ASC");
}

OpenResult OpenOSFForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  rec.TraceHasSamples = 0;
  const ReadStatus status = ReadOSFFile(ctx.path);
  if (!status.ok) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = status.reason;
    return r;
  }
  cfg.MultiUnitMode = rec.ElectrodesInUse > 1;
  ResetSelection();
  return Loaded(RecordingKind::PlateSpikes, "OSF");
}

OpenResult OpenOvndForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  rec.TraceHasSamples = 0;
  cfg.MultiUnitMode = 1;
  const ReadStatus status = ReadOvndSpikes(ctx.path);
  if (!status.ok) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = status.reason;
    return r;
  }
  ResetSelection();
  return Loaded(RecordingKind::PlateSpikes, "ovnd");
}

OpenResult OpenCSVForSpikeTrain(const OpenContext& ctx) {
  StartSpikeTrainOpen();
  uint8_t axion = 0, multiChannel = 0, recognised = 0;
  DetectCSVKind(ctx.path, cfg.MultiUnitMode, axion, multiChannel, recognised);
  ReadStatus status = ReadStatus::Fail("not a recognised spike list");
  const char* format = "";
  if (cfg.MultiUnitMode && recognised) {
    if (!axion && !multiChannel) {
      status = ReadSpikeColumnsCSV(ctx.path);
      format = "CSV spike columns";
    } else if (axion && !multiChannel) {
      status = ReadAxionCSV(ctx.path);
      format = "Axion spike list";
    } else if (multiChannel && !axion) {
      status = ReadMultiChannelCSV(ctx.path);
      format = "Multi Channel CSV";
    }
    rec.TraceHasSamples = 0;
  }
  if (!status.ok) {
    OpenResult r = RefuseNoReason(ctx);
    r.detail = status.reason;
    return r;
  }
  ResetSelection();
  return Loaded(RecordingKind::PlateSpikes, format);
}

OpenResult OpenOvnbForMEA(const OpenContext& ctx) {
  ReadStatus status = ReadOvnbHeader(ctx.path);
  if (status.ok) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(ctx.path, ec);
    status = ec ? ReadStatus::Fail("cannot be read (" + ec.message() + ")")
                : CheckOvnbDataSize(static_cast<int64_t>(size));
  }
  if (!status.ok) {
    OpenResult r = RefuseCR(ctx);
    r.detail = status.reason;
    return r;
  }
  rec.DataLoaded = 1;
  return Loaded(RecordingKind::ElectrodeFile, "ovnb");
}

}  // namespace ovn

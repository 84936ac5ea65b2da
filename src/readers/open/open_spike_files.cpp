// The spike-time, spike-list and multi-electrode rows of the open sequence:
// spike train (task 3) ASC, OSF, OVND and CSV; MEA (task 5) OVNB. Called
// through OpenRecording's table only; see open_recording.h.
//
// Success means the spike times are in the stores (ev.SpikeTimes, or the
// plate spike views with PlateWells, ElectrodesInUse and RecordingDuration),
// or, for OVNB, that the header was valid; the caller then prepares the view
// and runs the analysis. The multi-unit counts of the previous plate type are
// not cleared here: every plate reader clears the counts of its own type.
#include <filesystem>
#include <system_error>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_list.h"
#include "readers/formats/spike_times.h"
#include "readers/open/open_steps.h"

namespace ovn {

namespace {

// Task 3 starts every open with no plate and a single train. Spike files
// write no sampled trace: a plate's spike views fill the first values of
// fixed-capacity slots all over TraceStore, so its pages are committed 4 KiB
// at a time.
void StartSpikeFileOpen() {
  StartSpikeTrainOpen(0);
  AdviseSamplePages(rec.TraceStore, kTraceStoreSize, PageUse::Sparse);
}

OpenResult Loaded(RecordingKind kind, const char* format) {
  OpenResult r;
  r.loaded = true;
  r.kind = kind;
  r.format = format;
  return r;
}

// The end of every spike-train open: a file its reader refused says the
// reader's reason after "Error opening " + name; a plate starts at its first
// well, electrode and unit.
OpenResult SpikesRead(const OpenContext& ctx, const ReadStatus& status, RecordingKind kind,
                      const char* format) {
  if (!status.ok) {
    OpenResult r = RefuseRead(ctx);
    r.detail = status.reason;
    return r;
  }
  if (kind == RecordingKind::PlateSpikes) {
    rec.CurrentWell = 0;
    rec.CurrentElectrode = 0;
    rec.CurrentSubChannel = 0;
  }
  return Loaded(kind, format);
}

// "ASC": one train; refused ("Error opening " + name) when fewer than four
// times were read.
OpenResult OpenASCForSpikeTrain(const OpenContext& ctx) {
  StartSpikeFileOpen();
  return SpikesRead(ctx, ReadASCSpikes(ctx.path), RecordingKind::SpikeTimes, "ASC");
}

// "OSF": every complete unit; multi-unit when more than one.
OpenResult OpenOSFForSpikeTrain(const OpenContext& ctx) {
  StartSpikeFileOpen();
  const ReadStatus status = ReadOSFFile(ctx.path);
  if (status.ok) cfg.MultiUnitMode = rec.ElectrodesInUse > 1;
  return SpikesRead(ctx, status, RecordingKind::PlateSpikes, "OSF");
}

// "OVND" spike lists of a plate (multi-unit); a file without the
// "** Ovantrellium" line or without channel names is refused.
OpenResult OpenOvndForSpikeTrain(const OpenContext& ctx) {
  StartSpikeFileOpen();
  cfg.MultiUnitMode = 1;
  return SpikesRead(ctx, ReadOvndSpikes(ctx.path), RecordingKind::PlateSpikes, "ovnd");
}

// "CSV" spike lists ("Multi Channel", spike columns, Axion); a list that is
// not recognised, or that its reader refuses, is refused.
OpenResult OpenCSVForSpikeTrain(const OpenContext& ctx) {
  StartSpikeFileOpen();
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
  }
  return SpikesRead(ctx, status, RecordingKind::PlateSpikes, format);
}

// MEA: "OVNB" header; an invalid header is refused with "Error opening " +
// name + CR. Sets DataLoaded, as the sequence does before the MEA analysis.
OpenResult OpenOvnbForMEA(const OpenContext& ctx) {
  ReadStatus status = ReadOvnbHeader(ctx.path);
  if (status.ok) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(ctx.path, ec);
    status = ec ? ReadStatus::Fail("cannot be read (" + ec.message() + ")")
                : CheckOvnbDataSize(static_cast<int64_t>(size));
  }
  if (!status.ok) {
    OpenResult r = RefuseRead(ctx);
    r.detail = status.reason;
    return r;
  }
  rec.DataLoaded = 1;
  return Loaded(RecordingKind::ElectrodeFile, "ovnb");
}

constexpr OpenRow kRows[] = {
    {3, "ASC", OpenASCForSpikeTrain},   {3, "OSF", OpenOSFForSpikeTrain},
    {3, "OVND", OpenOvndForSpikeTrain}, {3, "CSV", OpenCSVForSpikeTrain},
    {5, "OVNB", OpenOvnbForMEA},
};

}  // namespace

std::span<const OpenRow> SpikeFileRows() {
  return kRows;
}

}  // namespace ovn

// Steps the open rows of several formats share: the table each row file
// gives OpenRecording, refusals that keep what the header told about the
// file, the acquisition modes each task reads, and the start and end of the
// I-V, mEPSC and spike-train opens. For the row files only (open_*.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "readers/open/open_recording.h"

namespace ovn {

// One (task, upper-case extension) a row file reads, and its opener.
struct OpenRow {
  int task;
  const char* ext;
  OpenResult (*open)(const OpenContext&);
};

// The rows of each row file (open_abf.cpp, open_text_formats.cpp,
// open_spike_files.cpp); OpenRecording looks through all of them.
std::span<const OpenRow> ABFRows();
std::span<const OpenRow> TextFormatRows();
std::span<const OpenRow> SpikeFileRows();

// `r` with what `info` tells about the file (kind, format, version, mode,
// channels) and, where r has no detail, info's detail.
OpenResult WithInfo(OpenResult r, const OpenResult& info);
// A stop with a message of its own ("No current steps found in " + name +
// CR), keeping what `info` tells about the file.
OpenResult Message(const OpenResult& info, const std::string& text, const std::string& detail);
// Refuse(ctx, reason), keeping what `info` tells about the file.
OpenResult RefuseWith(const OpenContext& ctx, const std::string& reason, const OpenResult& info);

// Whether `task` reads recordings of ABF/ATF acquisition mode `mode`: I-V
// only Episodic Stimulation (5); mEPSC and spike train every mode but 1, 2
// and 5.
bool TaskReadsMode(int task, int mode);
// "Wrong ABF operation mode: " + the mode's name (for ATF files too), with
// the detail that names `format` ("ABF" or "ATF").
OpenResult WrongMode(const OpenContext& ctx, const char* format, int mode, const OpenResult& info);

// The start of every I-V open: no settings edits, no header steps yet.
void StartIVOpen();
// The end of a step-protocol open: `found` false stops with the message
// `none` ("No current steps found in " + name + CR) and `noneDetail`; then
// `build` makes one sweep per step, or the open is refused with `notBuilt`
// as the detail.
OpenResult SweepsOfSteps(const OpenContext& ctx, OpenResult& r, bool found, const std::string& none,
                         const char* noneDetail, bool (*build)(), const char* notBuilt);
// The end of every I-V open: a usable step table and one sweep per step.
// `stepsFound` false refuses like an unusable table.
OpenResult IVSweeps(const OpenContext& ctx, OpenResult& r, bool stepsFound = true);

// The `count` channels of an mEPSC recording (`channel` is the file's word
// for one, "channel" or "signal"): more than `most` are refused with "Up to "
// + most + " channels are required." and count + `tooMany` as the detail; a
// one-channel recording whose channel is a voltage is refused, otherwise its
// channel becomes the current. False with r the refusal.
bool CurrentChannels(const OpenContext& ctx, int count, int most, const char* tooMany,
                     const char* channel, OpenResult& r);
// The end of every mEPSC open: the current view.
OpenResult CurrentTrace(OpenResult& r);

// The start of every spike-train open: no plate, a single train, and whether
// the file holds a sampled trace (1) or spike times (0).
void StartSpikeTrainOpen(uint8_t traceHasSamples);
// The end of a sampled spike-train open: the voltage view and the duration.
OpenResult SpikeTrainTrace(OpenResult& r);
// The end of an ABF or ATF spike-train open of `channels` channels: a
// one-channel recording's channel must be the voltage, and without a voltage
// among the first two channels the open stops (TraceHasSamples cleared).
OpenResult SpikeTrainVoltage(const OpenContext& ctx, int channels, const char* channel,
                             OpenResult& r);

}  // namespace ovn

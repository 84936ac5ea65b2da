// Axon binary files, version 1 ("ABF ") and version 2 ("ABF2"): header,
// channel roles and samples.
//
// Parsing works on the file's bytes in memory (a mapped file or a buffer);
// the path-taking routines map the file and call the byte routines. A header
// is checked against the size of the buffer before anything is read, so a
// file cut inside its header or a hostile one is refused through
// ABFReadError (with a reason in abf.ABFReadReason) and never read past its
// end; a file cut inside its data is read as far as it goes.
//
// Units: the stores receive mV and pA (see channel_units.h); other units are
// stored as the file gives them. Offsets (instrument and signal offset) are
// not applied.
//
// Capacities: 1 to 4 channels are read (a header with more is refused), each
// channel at most LayoutCapacity(channels) samples (a larger file is refused).
//
// GUI thread only: the routines write the recording store `rec` directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "readers/io/read_status.h"

namespace ovn {

inline constexpr int kABFMaxChannels = 16;  // per-channel arrays of the header

using ByteSpan = std::span<const uint8_t>;

// The header fields of both versions in one record. Entry k of every
// per-channel array describes the k-th channel in the order in which the
// channels are interleaved in the data (for ABF 1 already mapped from the
// physical ADC number through the sampling sequence).
struct ABFHeader {
  std::string FileSignature;      // "ABF " or "ABF2"
  int32_t ActualEpisodes = 0;     // episodes (sweeps) recorded
  int32_t SamplesPerEpisode = 0;  // samples per episode, all channels together
  int64_t DataOffset = 0;         // byte offset of the first sample
  int32_t ActualSamples = 0;      // samples in the file, all channels together
  int32_t ADCResolution = 0;      // ADC levels
  int16_t OperationMode = 0;      // 1..5 in valid files (ABFModeName)
  int16_t DataFormat = 0;         // 0 = int16 samples, else float32
  int16_t ADCChannels = 0;        // channels interleaved in the data
  float SampleIntervalUs = 0;     // us between two samples of one channel
  float ADCRange = 0;             // V
  float SignalGain[kABFMaxChannels];
  float TelegraphGain[kABFMaxChannels];
  float InstrumentScale[kABFMaxChannels];
  // ABF files also scale by the ADC's programmable gain (1 on most set-ups;
  // 4 on ADC 7 of File_axon_3.abf): part of the channel's scale.
  float ProgrammableGain[kABFMaxChannels];
  int16_t ADCNumber[kABFMaxChannels];         // physical ADC of channel k
  std::string ChannelName[kABFMaxChannels];   // up to 10 characters (UTF-8)
  std::string ChannelUnits[kABFMaxChannels];  // up to 8 characters (UTF-8)

  // Not used by the open sequence; shown by ovn-probe.
  int Version = 0;              // 1 or 2
  std::string FileVersionText;  // "1.83", "2.9.0.0"

  // Samples the header declares; above ActualSamples when the file ends
  // inside its data (ActualSamples then counts what is there).
  int32_t DeclaredSamples = 0;
  // An episodic file cut inside an episode: the episodes the header
  // declares, and the samples (all channels) of the episode the file ends
  // in, which are not kept.
  int32_t DeclaredEpisodes = 0;
  int32_t PartialEpisodeSamples = 0;

  ABFHeader();  // gains and scales 1, texts empty
};

// Error flag of the ABF reader (1 from a reader's entry until it succeeded);
// the reason of a failure comes back in the readers' ReadStatus.
struct ABFReaderState {
  uint8_t ABFReadError = 1;
  double ABFScale[4] = {1, 1, 1, 1};  // int16 value -> file units, channels 0..3
};
extern ABFReaderState abf;

// Name of an operation mode: "Variable-Length Event Driven", "Fixed-Length
// Event Driven", "Gap Free", "High-Speed OScilloscope", "Episodic Stimulation"
// for 1..5; "Unknown (<mode>)" for any other value.
std::string ABFModeName(int mode);

// 1 for "ABF ", 2 for "ABF2", else 0 (also for a buffer under 4 bytes).
// Sets ABFReadError to 1 on entry and to 0 when it returns 1 or 2.
int GetABFVersion(ByteSpan bytes);
int GetABFVersion(const std::filesystem::path& path);

// Pure header parser: fills `h` and checks it against the buffer: signature,
// header and section bounds, 1..16 channels with their ADC numbers, a finite
// positive sampling interval, a data section that starts inside the buffer,
// the samples per channel within a channel slot (1..4 channels), finite
// non-zero int16 scale factors. Fails with the reason of the first failed
// check. A buffer that ends inside the data keeps the whole frames that are
// there (an episodic recording its complete episodes) in ActualSamples and
// ActualEpisodes, and fails when not one frame (episodic: not one whole
// episode) is there. Touches no global
// state.
ReadStatus ParseABFHeader(ByteSpan bytes, ABFHeader& h);

// Roles from the names and units of channels 0..3 (trimmed in place in `h`);
// `task` renames "IN 0"/"IN 1" first (I-V: Vm/Im, mEPSC: Im/Vm).
void DetectABFChannelRoles(ABFHeader& h, int task);

// The open sequence's entry: ParseABFHeader, role detection, SampleInterval
// and ChannelCount; ABFReadError stays 1 on any failure, including more than
// 4 channels.
ReadStatus ReadABFHeader(ByteSpan bytes, ABFHeader& h, int task);
ReadStatus ReadABFHeader(const std::filesystem::path& path, ABFHeader& h, int task);

// Samples of a header read by ReadABFHeader from the same bytes, into the
// layout of ADCChannels channels of TraceStore; sets ChannelCount,
// ChannelSamples, ChannelMin/Max, ABFScale and ABFUnitFactor. Do nothing while
// ABFReadError is set. Int: int16 x ABFScale x unit factor; Float: float32 x
// unit factor. An incomplete last frame is dropped. A file cut short notes
// its samples per channel against the declared ones (reader_shortfall).
ReadStatus ReadABFDataInt(ByteSpan bytes, const ABFHeader& h);
ReadStatus ReadABFDataFloat(ByteSpan bytes, const ABFHeader& h);
// ReadABFDataInt for data format 0, else ReadABFDataFloat.
ReadStatus ReadABFData(ByteSpan bytes, const ABFHeader& h);
ReadStatus ReadABFData(const std::filesystem::path& path, const ABFHeader& h);

// Name or units of channel k in upper case (empty for k outside 0..15).
std::string GetABFChannelName(const ABFHeader& h, int k);
std::string GetABFChannelUnits(const ABFHeader& h, int k);

}  // namespace ovn

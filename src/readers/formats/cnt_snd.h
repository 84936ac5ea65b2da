// CNT and SND readers: two binary recording formats with fixed layouts.
//
// CNT (Neuroscan continuous): a 900-byte setup header (channel count n at
// byte 370, rate in Hz at 376 as uint16, end of the sample data at 886 as
// int32), 75 bytes per channel (sensitivity at +59 and calibration at +71, as
// float32), then frames of n interleaved int32 samples from byte 900 + 75 n.
// A sample is the integer x sensitivity x calibration / 204.8. The mEPSC task
// analyses one channel: slot 0 of the one-channel layout, which is channel 0,
// or the sixth channel for a file of eight channels or more.
//
// SND (output of a neuron model): text lines beginning "** Kvaro", a "Dt:"
// line with the sample interval in ms, a line "*" ending the header, then
// from byte 1024 little-endian float64 pairs (potential in mV, current in pA),
// read in blocks of 10,000 values of which only complete blocks that are
// followed by more data are kept.
//
// Both parse from a byte buffer; the path-taking routines read the whole file.
// GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "readers/io/read_status.h"

namespace ovn {

inline constexpr int kCNTSetupBytes = 900;
inline constexpr int kCNTChannelBytes = 75;
inline constexpr int kSNDDataOffset = 1024;      // bytes
inline constexpr int kSNDBlockRecords = 10'000;  // float64 values per block

// The record that the dispatcher passes to ReadCNTFile; nothing else reads it.
struct CNTHeader {
  int32_t Channels = 0;           // n as stored
  int32_t Rate = 0;               // Hz
  int32_t DataEnd = 0;            // E, byte position where the samples end
  int32_t DataStart = 0;          // D = 900 + 75 n
  int64_t SamplesPerChannel = 0;  // (E - D) div (4 n) as the header promises
  float Sensitivity[8] = {};
  float Calibration[8] = {};
  double Scale[8] = {};
};

struct CNTSNDReaderState {
  // 1 when the last ReadCNTFile could not read its file: too short for its
  // header, 0 or 5 to 7 channels, or a rate of 0. Nothing is stored then.
  uint8_t CNTReadError = 1;
};

extern CNTSNDReaderState cntsnd;

// Reads the samples into the layout of min(n, 8) channels (ChannelCount),
// frame by frame of n samples: a file of more than 8 channels gives its
// first 8. With 8 or more the sixth channel is also copied into slot 0. Sets
// SampleInterval, ChannelMin/ChannelMax of the channels stored and
// ChannelSamples[1] to the frames actually stored: at most what the header
// promises, what the file holds and what a slot holds. A file that holds
// fewer than the header promises notes the samples declared and present
// (reader_shortfall).
ReadStatus ParseCNTFile(std::string_view data, CNTHeader& h);
ReadStatus ReadCNTFile(const std::filesystem::path& path, CNTHeader& h);

// Reads an SND file into the two-channel layout (potential in slot 0, current
// in slot 1); sets SampleInterval (0.05 ms when the "Dt:" line is missing,
// does not parse or is not positive), the roles, ChannelCount 2,
// ChannelMin/ChannelMax of channel 0 and ChannelSamples[2]. DataLoaded
// becomes 1 only when the first line is right and at least one pair was stored.
ReadStatus ParseSNDFile(std::string_view data);
ReadStatus ReadSNDFile(const std::filesystem::path& path);

}  // namespace ovn

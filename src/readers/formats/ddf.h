// DDF reader: DasyLab recordings, a text header followed by binary blocks of
// little-endian float32 samples, the channels' blocks taking turns.
//
// Header lines searched in order (each search starts where the previous one
// stopped): "WORKSHEET", "SAMPLE" (rate in Hz), "DATA CHANNELS", " CHANNEL"
// followed by one unit line per channel. The binary data follow the first
// bytes 0x41 0x12 of the file: blocks begin 15 bytes after the 0x41, each a
// 20-byte block header and S samples, S being the 16-bit number 33 bytes
// after the 0x41. Block j belongs to channel j mod N.
//
// A list of acquisition worksheet names overrides the roles and units that
// the header declares. Parsing works on a byte buffer; the path-taking
// routines read the whole file. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "readers/io/read_status.h"

namespace ovn {

// The header record that the open dispatcher owns and passes to both routines.
struct DDFHeader {
  std::string adcunits[16];  // unit text of channels 0..15 (0..3 used)
  std::string worksheetname;
  double adcdt = 0;            // s, 1 / rate; 0 when the rate is missing or not positive
  int32_t blocksize = 0;       // bytes of samples per block, 4 x S
  int32_t headoffset = 0;      // byte position of the first sample of the first block
  int32_t datasize = 0;        // not filled
  uint8_t adcnumchannels = 0;  // 1..4; 0 when the header names no positive count
  // The channel count the header declares, whose blocks take turns in the
  // file; above 4 only the first 4 channels are read (adcnumchannels).
  int64_t blockchannels = 0;
};

struct DDFReaderState {
  uint8_t DDFReadError = 1;  // 1 from the header reader's entry until the header passed its checks
  // Unit factors of channels 0..3 derived by the last ReadDDFData and the gain
  // it applied to each channel.
  double CurrentFactor[4] = {1, 1, 1, 1};
  double VoltageFactor[4] = {1, 1, 1, 1};
  double ChannelGain[4] = {1, 1, 1, 1};
};

extern DDFReaderState ddf;

// Reads the header; sets SampleInterval, ChannelCount, the channel roles and,
// for some worksheets, TraceHasSamples. DDFReadError stays set for a first
// line other than "DTDF", a header without a positive channel count, no data
// marker or a zero block size, and roles that do not fit the channel count
// (the worksheets "Incell2", "SPT_4ch" and "inininex" accept any units).
ReadStatus ParseDDFHeader(std::string_view data, DDFHeader& h);
ReadStatus ReadDDFHeader(const std::filesystem::path& path, DDFHeader& h);

// Role detection by unit: "PA"/"NA" current, "MV"/"UV" voltage, "ST" marker.
void DetectDDFChannelRoles(DDFHeader& h);
// The first two characters of the unit of channel k, upper case.
std::string GetDDFChannelUnits(const DDFHeader& h, int k);

// Reads the blocks, in rounds of the declared channel count, into the layout
// of adcnumchannels channels (the blocks of channels beyond the fourth are
// passed over) with the gains of the roles (nA to pA, uV to mV); sets
// ChannelMin/ChannelMax and the matching ChannelSamples: the samples that
// every channel received, at most the slot's capacity. A last block that the
// file holds only in part stores the samples it holds; a file that ends
// anywhere after its last whole round of blocks notes the samples kept and
// those left out (reader_shortfall). Does nothing when the header was not
// read.
ReadStatus ParseDDFData(std::string_view data, const DDFHeader& h);
ReadStatus ReadDDFData(const std::filesystem::path& path, const DDFHeader& h);

}  // namespace ovn

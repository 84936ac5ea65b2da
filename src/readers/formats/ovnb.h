// Multi-electrode (ovnb) files: a text header, then one block of float32
// samples (µV, little-endian) per electrode, wells after one another:
// block (w, e) starts at byte HeadSize + (NumEls x w + e) x 4 x NumSamples.
// Offsets are 64-bit; files of many gigabytes are normal.
//
// Opening reads only the header. The trace of one electrode is read into
// the one-channel layout whenever it is needed, through a fixed buffer of
// 800,000 bytes; nothing is cached. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "readers/io/read_status.h"

namespace ovn {

// Header of the open ovnb file, the electrode selection, and the 4x4 layout
// flag (the 10x6 and 8x8 flags live in the settings, cfg.Layout10x6 and
// cfg.Layout8x8; the ovnd spike reader sets all three).
struct OvnbState {
  int64_t OvnbHeadSize = 0;  // byte offset of the sample data
  int64_t OvnbChannels = 0;  // NumChannels; not reset by a header read
  int64_t ElNum = 64;        // electrodes per well
  int64_t WellNum = 1;       // wells of the plate
  int64_t OvnbSamples = 0;   // samples per electrode
  int32_t SelWell = 0;       // selected well and electrode, 0-based
  int32_t SelElectrode = 0;
  uint8_t Layout4x4 = 0;
  // Why the last LoadElectrodeTrace read no trace ("3 of the 2000 samples of
  // well 0, electrode 1 are not numbers (NaN or infinite)"); empty after a
  // trace was read. The MEA view and ovn-probe show it.
  std::string TraceProblem;
};
extern OvnbState ovnb;

// Largest header accepted; a file whose header does not end within it is
// not an ovnb file.
inline constexpr int64_t kOvnbMaxHeaderBytes = 16 * 1024 * 1024;

// Electrodes of one well on a plate of more than one well, and wells of the
// largest plate.
inline constexpr int64_t kMaxWellElectrodes = 16;
inline constexpr int64_t kMaxOvnbWells = 96;

// Parses the header text (the start of the file; may run on into the sample
// data, which is never looked at). Succeeds when NumChannels > 0,
// 1000 < NumSamples <= 125,829,120 (the one-channel capacity), NumEls and
// NumWells are at least 1, NumEls at most 64 (16 on a plate of more than one
// well), NumWells at most 96 and HeadSize is not negative. The defaults
// (HeadSize 0, NumEls 64, NumWells 1, NumSamples 0, 40 µs, empty names) are
// set even for an invalid header. PlateWells and ElectrodesInUse follow
// NumWells and NumEls when line 1 is right.
ReadStatus ParseOvnbHeader(std::string_view text);
// Reads the header from the file (only as far as it goes) and parses it.
ReadStatus ReadOvnbHeader(const std::filesystem::path& path);

// Whether a file of `fileSize` bytes holds every block the header read last
// names; the reason says how many bytes it holds and needs. The open checks
// it, so a cut file is refused at once rather than electrode by electrode.
ReadStatus CheckOvnbDataSize(int64_t fileSize);

// Byte offset of the block of (well, electrode); -1 when it does not exist or
// the offset does not fit in 63 bits.
int64_t OvnbBlockOffset(int64_t well, int64_t electrode);

// The texts of the well and electrode combos of the MEA task: the well's
// item ("Single" on a plate of one well, else the first two characters of
// its first electrode's name, the well's label "B3") and the electrode's
// item (the whole name "22" on a plate of one well, else characters 4-5 of
// the name, its number within the well "21"); empty where the plate has
// none.
std::string OvnbWellItem(int32_t well);
std::string OvnbElectrodeItem(int32_t well, int32_t electrode);
// An electrode named as the combos show it: "electrode 22" on a plate of
// one well, "well B3, electrode 21" on a plate of wells; by its place
// ("well 0, electrode 5", counted from 0) where the combo gives no name.
std::string OvnbElectrodeLabel(int32_t well, int32_t electrode);

// Reads the block of (SelWell, SelElectrode) into the one-channel layout:
// TraceLength = OvnbSamples, ChannelMin[0]/ChannelMax[0] the smallest and
// largest sample. Fails (TraceLength 0) when the file cannot be opened, the
// selection lies outside the plate, the block is not wholly inside the file,
// a sample is NaN or infinite (the reason counts them), or the store is not
// reserved.
ReadStatus LoadElectrodeTrace(const std::filesystem::path& path);
ReadStatus LoadElectrodeTrace(const std::filesystem::path& path, int32_t well, int32_t electrode);

}  // namespace ovn

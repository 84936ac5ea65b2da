// ATF reader: Axon text files (tab-separated text with a short header).
//
// Three kinds are read: episodic current-step recordings for the I-V task
// (one column per sweep and signal), and continuous recordings of 1 to 4
// signals for the mEPSC task (currents) and the spike-train task (voltages).
// The header may also carry a current-step protocol in keys of this program
// ("Hold(I)", "Ini(I)", "Inc(I)", "Dur(I)", "Step(I)") and channel multipliers
// and offsets ("Mult(I)", "Offs(I)", "Mult(V)", "Offs(V)").
//
// Every routine parses from memory; the path-taking routines read the whole
// file and call the buffer routine. A last data row without a line end is
// read when it holds every column; one that stops short (fewer values than
// the title line has columns, a trailing tab, a number ending in a sign,
// point or exponent) is left out and noted (last_row.h,
// reader_shortfall). A file that ends before the end
// of its second data row is refused (the two rows give the interval). Numbers are read with '.' as
// the decimal separator whatever the locale, and only when the whole field is a number. Lines may
// end with CR, LF or CR LF. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/stores.h"
#include "readers/io/read_status.h"

namespace ovn {

inline constexpr int kATFMaxSignals = 16;                   // names and units kept per header
inline constexpr int kATFMaxColumns = 1023;                 // data columns kept in the title table
inline constexpr int32_t kATFMaxSweepRows = kSweepSamples;  // 131,072 rows per sweep

// The header record that the open dispatcher owns for one open.
struct ATFHeader {
  std::string Version;          // text after the first tab of line 1, up to 8 characters
  int16_t AcquisitionMode = 0;  // 1..5 as in the ABF mode names; 0 when none is named
  int16_t SignalCount = 0;
  float SampleInterval = 0;                 // s, from the first two data rows
  std::string SignalNames[kATFMaxSignals];  // up to 10 characters
  std::string SignalUnits[kATFMaxSignals];  // up to 8 characters
};

struct ATFReaderState {
  uint8_t ATFReadError = 1;  // 1 from the header reader's entry until the header was read

  // Protocol keys of the last header read (reset by every header read).
  float HoldI = 0;              // "Hold(I)", pA
  float IniI = 0;               // "Ini(I)", pA, injected current of episode 1
  float IncI = 0;               // "Inc(I)", pA per episode
  float DurI = 0;               // "Dur(I)", s, duration of the step
  float StepI = 0;              // "Step(I)", s, onset of the step after the episode's start
  double MultI = 1, MultV = 1;  // multipliers of the current and voltage channel (episodic files)
  double OffsI = 0, OffsV = 0;  // offsets in pA and mV (episodic files)

  // Column title table: data columns 1..ColumnCount, first four characters of
  // each column's name and unit.
  std::string ColumnName[kATFMaxColumns + 1];
  std::string ColumnUnit[kATFMaxColumns + 1];
  int32_t ColumnCount = 0;
  uint8_t SignalsExported = 0;  // a "SignalsExported" line was seen

  // Unit factors that the last data reader derived for channels 0..3:
  // samples of a current channel are multiplied by CurrentFactor (to pA),
  // of a voltage channel by VoltageFactor (to mV).
  double CurrentFactor[4] = {1, 1, 1, 1};
  double VoltageFactor[4] = {1, 1, 1, 1};
  // The unit factor the last data reader applied to signals 0..3 (the
  // episodic reader scales only the voltage and the current channel).
  double AppliedFactor[4] = {1, 1, 1, 1};

  // The current protocol of a header-defined step recording (episodes 1..320),
  // filled by StepsFromATFHeader for the I-V analysis.
  float IVIstepLevel[kMaxEpisodes + 1] = {};  // injected current, pA
  float IVIstep[kMaxEpisodes + 1] = {};       // step above the holding current, pA
  float IVIhold[kMaxEpisodes + 1] = {};       // holding current, pA
  int32_t IVNegStepCount = 0;                 // first episode whose step is >= 1 pA; 0 when none
  float Irest = 0;                            // pA
};

extern ATFReaderState atf;

// The names of acquisition modes 1..5, as ATF headers and ABF headers spell them.
// Returns an empty text for any other mode.
const char* ATFModeName(int mode);

// Start-of-program initialisation: both multipliers 1.
void InitFileRead();

// Reads the header: version, acquisition mode, signals, protocol keys, the
// column title table and the sample interval (from the first two data rows);
// sets SampleInterval, ChannelCount, the channel roles and StepsFromHeader.
// ATFReadError is cleared only when the header was complete, names 1 to 4
// signals and gives a positive sample interval.
ReadStatus ParseATFHeader(std::string_view data, ATFHeader& h);
ReadStatus ReadATFHeader(const std::filesystem::path& path, ATFHeader& h);

// Role detection on the names and units of signals 0..SignalCount-1 (called by
// the header reader): DetectRolesFromText (channel_units.h) without the short
// names "CURR" and "VOLT".
void DetectATFChannelRoles(ATFHeader& h);
std::string GetATFChannelUnits(const ATFHeader& h, int k);  // upper case
std::string GetATFChannelName(const ATFHeader& h, int k);   // upper case

// Episodic files (I-V task): the sweeps of signals 0 and 1 into SweepStore
// (at most 320 sweeps of 131,072 rows), concatenated into the two-channel
// layout; sets EpisodeCount and ChannelSamples[2]. With header steps only the
// voltage sweeps are concatenated and StepsFromATFHeader runs. Needs the
// header of the same file read just before.
ReadStatus ParseATFSweeps(std::string_view data, const ATFHeader& h);
ReadStatus ReadATFSweeps(const std::filesystem::path& path, const ATFHeader& h);

// The episode table and the per-episode currents from the protocol keys.
void StepsFromATFHeader();

// Continuous files of 1 to 4 signals into the layout of that many channels,
// at most ChannelCapacity rows; currents scaled to pA (ReadATFCurrent) or
// voltages to mV (ReadATFVoltage); both set ChannelMin/ChannelMax and the
// matching ChannelSamples. A row field that is missing or not a number is 0.
ReadStatus ParseATFCurrent(std::string_view data, const ATFHeader& h);
ReadStatus ReadATFCurrent(const std::filesystem::path& path, const ATFHeader& h);
ReadStatus ParseATFVoltage(std::string_view data, const ATFHeader& h);
ReadStatus ReadATFVoltage(const std::filesystem::path& path, const ATFHeader& h);

}  // namespace ovn

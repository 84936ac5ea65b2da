// The binary spike-time file (extension ovnd): the spike times of many
// channels (electrodes) of one recording, which the spike-train task opens
// as one multi-unit recording.
//
// Layout: a text header of HeadSize bytes (8-bit characters, CR LF lines,
// zero bytes up to HeadSize), then per channel, in channel order, its spikes
// as pairs of little-endian float32 (time in s, class). Header lines:
//   ** Ovantrellium <version>
//   HeadSize=<bytes>           4096, or the next multiple of 4096 that holds
//                              the header (plates of 24 or 48 wells with 384
//                              or 768 channel names outgrow 4096 bytes)
//   FileCreated=<yyyy-mm-dd hh:mm:ss of the recording>
//   TaskCreate=<task that wrote the file>
//   TaskTarget=3,8
//   NumColRow=<10x6 | 8x8 | 4x4>
//   NumWells=48                only for plates of 48 wells, whose well names
//                              the 24-well numbering would fold
//   NumWells=24                only for plates of 24 wells, whose channel
//                              names need not name the wells
//   NumWells=1                 only for one array of 4x4 electrodes, which
//                              the 4x4 layout alone reads as 24 wells
//   NumChannels=<n>
//   NumSpikes=<count;>...      one per channel
//   ChNames=<name;>...         one per channel
//   ChPlaces=<place;>...       one per channel: its electrode index in the
//                              layout (well x 16 + electrode on a plate), so
//                              that every channel reopens at its electrode
//                              whatever its name; written when every channel
//                              has one
//   ChFullAt=<s;>...           one per channel: the time at which the store
//                              of its detection (or the list it came from)
//                              filled, so that its spikes cover the recording
//                              only up to there; 0 for a channel that holds
//                              every spike. Written when a channel filled.
//   **
//
// Every write goes through a temporary file that replaces the old file only
// when it is complete (export_file.h); a failure leaves the old file as it
// was and is reported with its reason. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovn {

inline constexpr int64_t kOvndHeadSize = 4096;

// The recording and plate a file is written for.
struct OvndPlate {
  std::string fileCreated;  // date and time of the recording
  int taskCreate = 5;
  std::string numColRow;  // "10x6", "8x8", "4x4"
  int wells = 1;          // 1, 24 or 48
};

struct OvndChannelData {
  std::string name;
  const float* times = nullptr;      // s
  const uint8_t* classes = nullptr;  // nullptr: class 0 for every spike
  int64_t count = 0;
  int place = -1;  // electrode index in the layout (well x 16 + electrode); -1: none
  // Its store filled at this time (s): the spikes before it are all there,
  // none after it is. 0 when the channel holds every spike.
  double fullAt = 0;
};

// The header text of `channels` channels with the given counts, names,
// places and full-at lines ("NumSpikes=...", "ChNames=...", "ChPlaces=...",
// "ChFullAt=..."; an empty places or full-at line is not written), and the
// HeadSize it declares: minSize (at least 4096) when the text fits into it,
// else the next multiple of 4096 that holds the text; never less than the
// text.
std::string OvndHeaderText(const OvndPlate& plate, int64_t channels, const std::string& countsLine,
                           const std::string& namesLine, const std::string& placesLine,
                           const std::string& fullAtLine, int64_t& headSize,
                           int64_t minSize = kOvndHeadSize);

// What an existing file's header says, read as the writer needs it to extend
// the file.
struct OvndExisting {
  int64_t headSize = kOvndHeadSize;
  int64_t channels = 0;               // as NumChannels= says
  std::string countsLine, namesLine;  // whole lines, "NumSpikes=..." and "ChNames=..."
  std::string placesLine;             // "ChPlaces=..." when it lists every channel, else empty
  std::string fullAtLine;             // "ChFullAt=..." as it stands, else empty
};
// False when the first line is not "** Ovantrellium".
bool ParseOvndForAppend(std::string_view bytes, OvndExisting& out);

// A new file holding `channels`.
bool WriteOvndFile(const std::filesystem::path& path, const OvndPlate& plate,
                   const std::vector<OvndChannelData>& channels, std::string& error);

enum class OvndWrite { Failed, NewFile, Extended };
// One more channel: a new file when `startNew` (the first electrode of a
// plate), when the file does not exist or when its first line is not
// "** Ovantrellium"; otherwise the file is extended by the channel. (A plate
// of other than 1, 24 or 48 wells writes no names line.)
OvndWrite AddOvndChannel(const std::filesystem::path& path, const OvndPlate& plate,
                         const OvndChannelData& channel, bool startNew, std::string& error);

// The file name of a recording: its name up to and including the last "."
// followed by "ovnd" (plate7.ovnb -> plate7.ovnd; a name without "." gives
// "ovnd").
std::string OvndFileName(const std::string& dataFileName);

// "10x6", "8x8" and "4x4" for each layout flag set, in this order.
std::string OvndLayoutText();

// ---- from the stores ---------------------------------------------------------------

// The spikes detected on the current MEA electrode (ovnb.SelWell,
// ovnb.SelElectrode): the first ev.MEASpikeCount entries of ev.SpikeTimes and
// ev.SpikeFlag (at most the store's capacity) as one more channel of
// `folder`/OvndFileName(dataFileName), named from the name table of the plate
// (ovnb.WellNum), or, where the recording names no electrode, by its column
// and row in the layout ("21"; "B3_21" on a plate of wells) as the reader
// reads it back. The channel's place is its electrode (and well), whatever
// its name. A detection that filled the spike store (ev.SpikeStoreFullAt)
// gives the channel that time as its end (ChFullAt). The first electrode of
// the plate (well 0, electrode 0), or any
// electrode with `startNew`, starts the file afresh. A failure shows "Error
// attempting trace export." with the reason; with `reason` given it shows
// nothing and gives the reason there instead.
OvndWrite ExportSpikesOvnd(const std::filesystem::path& folder, const std::string& dataFileName,
                           const std::string& fileDate, bool startNew = false,
                           std::string* reason = nullptr);

// "Detect and save MEA spike times" without its window: every electrode of
// the MEA recording `recording` that the electrode combo offers, read and
// detected as the runner does (WalkMEAElectrodes), becomes one channel of
// `folder`/OvndFileName(dataFileName). The first electrode whose channel is
// written starts the file afresh and every later one extends it (also after
// a write that failed), so a file never holds an electrode twice, nor one
// of an earlier run. An electrode whose trace is refused or whose write
// fails has no channel: its reason, which names it as the combos do
// ("electrode 22", "well B3, electrode 21"), goes to `refused` or
// `unwritten`, and to `leftOut` in the order of the walk. Shows no box.
struct MEASpikeTimesExport {
  int detected = 0;                    // electrodes whose traces were read
  int written = 0;                     // channels written
  std::vector<std::string> leftOut;    // every reason below, in the order of the walk
  std::vector<std::string> refused;    // electrodes whose traces were refused
  std::vector<std::string> unwritten;  // electrodes whose writes failed
  std::string fileName;                // the spike-time file's name ("plate7.ovnd")
  bool fileBefore = false;             // the file was there before the run
  // Electrodes written whose detection stopped at a full spike store, each
  // with the time up to which the file holds its spikes.
  std::vector<std::string> full;
};
MEASpikeTimesExport ExportMEASpikeTimes(const std::filesystem::path& recording,
                                        const std::filesystem::path& folder,
                                        const std::string& dataFileName,
                                        const std::string& fileDate);
// What a run that left an electrode out says about its file: "1 electrode
// is left out of plate7.ovnd", "3 electrodes are ...", and for a run that
// wrote no channel at all "No electrode is written: plate7.ovnd is left as
// an earlier run wrote it" (or "... is not created" when there was none);
// empty when nothing was left out.
std::string MEASpikeTimesOutcome(const MEASpikeTimesExport& done);
// The box of a run that left an electrode out, empty otherwise: the
// refused traces under "Error opening " + the recording's name, the failed
// writes under "Error attempting trace export.", at most 8 reasons in all
// (then "... and N more"), and the outcome's line; lines parted by CR.
std::string MEASpikeTimesBox(const MEASpikeTimesExport& done, const std::string& recordingName);

// The plate spike lists in memory (rec.PlateWells 1, 24 or 48: every
// electrode of every well, well by well) as a new file, TaskCreate 3; a
// list that its reader filled keeps that time as its end (ChFullAt). Names
// follow the ovnd naming: "<column><row>" of the 8 x 8 grid for one well,
// "<well row letter><well column>_<column><row>" of the 4 x 4 grid for 24
// and 48 wells. False with the reason for another plate size or a failed
// write.
bool ExportPlateOvnd(const std::filesystem::path& path, const std::string& fileDate,
                     std::string& error);
// The single train in memory (ev.SpikeTimes, ev.SpikeCount) as a new file of
// one channel "11" (8 x 8 layout), TaskCreate 3; a train whose store filled
// (ev.SpikeStoreFullAt) keeps that time as its end.
bool ExportTrainOvnd(const std::filesystem::path& path, const std::string& fileDate,
                     std::string& error);
// The name ExportPlateOvnd gives electrode e of well w on a plate of `wells`.
std::string OvndElectrodeName(int wells, int well, int electrode);

}  // namespace ovn

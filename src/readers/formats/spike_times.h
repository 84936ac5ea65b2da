// Spike-time files of the spike-train task: ASC text lists of one train, OSF
// files (named units, float64 spike times), the program's own binary ovnd
// spike file, and the sniffing of CSV spike lists (DetectCSVKind).
//
// Every reader parses from a byte buffer (Parse...); the path-taking routine
// of the same name reads the whole file and calls it. A file that cannot be
// read is treated as an empty one. GUI thread only: the readers write the
// recording store (ovn::rec), the event store (ovn::ev) and the layout flags.
//
// Outputs:
//  - one train: ev.SpikeTimes (s, float32, at most kEventCapacity) with
//    ev.SpikeCount, rec.RecordingDuration, rec.DataLoaded;
//  - many electrodes: the plate spike views in rec.TraceStore (sub-channel 0)
//    with their counts, rec.PlateWells, rec.ElectrodesInUse, names.
// Counts always equal what was stored: spikes beyond a sub-channel's capacity,
// electrodes beyond the plate and wells beyond the plate are dropped.
// Every reader refuses a spike time outside 0..1e7 s and one before the time
// before it in its train, unit or channel, naming it (SpikeTimeOrder in
// plausible.h): a list out of order is damaged, not sorted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "readers/io/read_status.h"
#include "readers/io/text_lines.h"  // LineCursor

namespace ovn {

// ---- helpers shared by the spike-list readers ------------------------------

// Start of the spike list of (well, electrode), sub-channel 0, in the plate
// view of a plate of `wells` wells; nullptr when the plate size, the well or
// the electrode does not exist or the sample store is not reserved.
float* PlateSpikeList(int wells, int well, int electrode);
// The text decoded (UTF-8, else Latin-1) and cut to `n` characters.
std::string CutName(std::string_view raw, int n = 16);

// ---- CSV kind ----------------------------------------------------------------

// Sniffs line 1 of a CSV spike list. Clears ev.SpikeCount and the four
// outputs first. "Multi Channel" (characters 4..16 of the first field) gives
// multiUnit + multiChannel; "unit" (characters 1..4) gives multiUnit; "Invest"
// (characters 1..6 or 4..9) gives multiUnit + axion; each also recognised.
void DetectCSVKindText(std::string_view text, uint8_t& multiUnit, uint8_t& axion,
                       uint8_t& multiChannel, uint8_t& recognised);
void DetectCSVKind(const std::filesystem::path& path, uint8_t& multiUnit, uint8_t& axion,
                   uint8_t& multiChannel, uint8_t& recognised);

// ---- ASC ---------------------------------------------------------------------

// One spike time in s per line, leading comment lines ("#", "%", "*", "/")
// skipped; the list ends at the first line whose first field does not parse
// or after kEventCapacity times (the note, reader_shortfall, says how many
// times the store had no room for). DataLoaded = 1 when more than three times
// were read (four or more). RecordingDuration = last time x 1.002. A last
// line without a line end follows the rule of last_row.h (kept when whole,
// left out and noted when it stops short).
ReadStatus ParseASCSpikes(std::string_view bytes);
ReadStatus ReadASCSpikes(const std::filesystem::path& path);

// ---- OSF ---------------------------------------------------------------------

// Unit k (1..8) of an OSF file into ev.SpikeTimes. Loads (DataLoaded = 1)
// only with four or more spikes. A unit that the file ends in, before its
// -1, is read and noted (reader_shortfall); so is a unit of more times than
// kEventCapacity, of which the first kEventCapacity are kept.
ReadStatus ParseOSFUnit(std::string_view bytes, int unit);
ReadStatus ReadOSFUnit(const std::filesystem::path& path, int unit);
// Every complete unit (closed by -1) into electrodes 0..63 of the one-well
// plate view, names from the "Mark" lines of the text part (bytes 0..2047).
// Units beyond the 64th are not read. Spike times after the last complete
// unit are left out and noted (reader_shortfall).
ReadStatus ParseOSFFile(std::string_view bytes);
ReadStatus ReadOSFFile(const std::filesystem::path& path);

// ---- ovnd --------------------------------------------------------------------

struct OvndSpikeHeader {
  std::filesystem::path Path;  // in (path wrapper only)
  int64_t HeadSize = 0;        // 0 when missing or not a number
  std::string TaskCreate;
  std::string NumSpikes;  // counts, each followed by ";"
  std::string ChNames;    // channel names, each followed by ";"
  std::string ChPlaces;   // the program's own files: each channel's place, each followed by ";"
  // The program's own files: per channel, the time (s) its spikes stop at
  // because the store of its detection or list filled there, "0" for a
  // channel that holds every spike; each followed by ";".
  std::string ChFullAt;
};

// Reads line 1 ("** Ovantrellium") and the key=value lines up to a line "**".
// Sets PlateWells = 1, ElectrodesInUse = 64, Layout8x8 = 1 as defaults, then
// by NumColRow; the 4x4 layout gives 16 electrodes on 24 wells, on 48 with
// "NumWells=48", on one well (one array of 4 x 4) with "NumWells=1" or,
// without NumWells, when no channel name names a well.
// Succeeds when line 1 is right and ChNames is not empty.
ReadStatus ParseOvndSpikeHeader(std::string_view bytes, OvndSpikeHeader& h);
ReadStatus ReadOvndSpikeHeader(OvndSpikeHeader& h);

// Spike lists of an ovnd file into the one-well view (layouts 10x6, 8x8 and
// one array of 4x4) or the 24-well view (4x4; the 48-well view when NumWells
// is 48), each channel's name into the name table of its electrode
// (ElectrodeNames, ElectrodeNames24, ElectrodeNames48; the table of the
// plate type is cleared first). Succeeds when the header was read and every
// record its counts name is in the file.
// A channel is loaded at a place of the layout (the 60, 64 or 16
// electrodes of one array, 16 per well of a plate): the place its entry of
// the "ChPlaces" list gives (written by the program itself: well x 16 +
// electrode on a plate, the electrode index otherwise), else the one its
// name gives. A channel with neither (a name without column and row digits,
// a row or column beyond the layout) is skipped; its records keep their
// place in the file. A later channel of a place replaces an earlier one.
// A channel whose "ChFullAt" entry gives a time holds only the spikes
// before it (its detection or list filled there): the list is marked full
// from that time on (NoteMEAListFull), as a list the reader fills itself.
// RecordingDuration = largest time x 1.005.
// Refused with the entry: a NumSpikes entry that is not a whole number of
// 0 or more followed by ";" (the records of the later channels would have
// no known place), a ChFullAt entry that is not a time of 0 or more or
// lies before its channel's last spike. Channels that ChNames names beyond
// the counts of NumSpikes have no records and are named in the note.
ReadStatus ParseOvndSpikes(std::string_view bytes);
ReadStatus ReadOvndSpikes(const std::filesystem::path& path);

// Electrode index (and, for 4x4 names without "(", the well index) encoded in
// an ovnd channel name for a layout of `columns` electrodes per row (10, 8 or 4).
// Returns false when the electrode number does not parse or names a column
// or a row that the layout does not have (so it never folds into another
// electrode or falls outside the array: 6 rows of 10, 8 of 8, 4 of 4); well = -1 when the name
// carries no well (or a column beyond `wellColumns`: 6 on a 24-well plate, 8 on a 48-well plate).
bool OvndChannelElectrode(std::string_view name, int columns, bool wellInName, int& well,
                          int& electrode, int wellColumns = 6);

}  // namespace ovn

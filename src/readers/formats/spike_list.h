// CSV spike lists of multi-electrode plates, read into the plate spike views
// (sub-channel 0) for the multi-unit view of the spike-train task:
//  - the "Multi Channel" export: one column per electrode, times in µs;
//  - the spike-column table: a header of names whose number after the last
//    "_" is the electrode (0..63), then one column of times in s per name;
//    a column's count is its number of values (empty cells, in a gap or
//    below a shorter column, are no spikes); two columns naming one
//    electrode refuse the list;
//  - the Axion spike list: one row per spike, time (s) in field 3 and the
//    electrode name (row letter, well column, "_", electrode row and column)
//    in field 4, for plates of 24, 48 or 96 wells; the names of the 24- and
//    48-well plates go to ElectrodeNames24 and ElectrodeNames48.
// DetectCSVKind (spike_times.h) tells them apart. Fields are split at commas.
//
// Each reader parses from a byte buffer; the path-taking routine reads the
// file and calls it. They succeed when the list was loaded and leave
// PlateWells 0 on failure.
// Counts equal what was stored: spikes beyond a sub-channel's capacity, more
// than 64 columns, electrodes beyond 63 or beyond a well, and wells beyond the
// plate are dropped. A field that is not a number is not stored.
// RecordingDuration is the largest spike time read x 1.005, whatever the
// order of the rows and columns.
// A spike time outside 0..1e7 s, or one before the time stored before it for
// the same column (Axion: electrode), refuses the list with the reason
// (SpikeTimeOrder in plausible.h); the counts then say nothing.
// GUI thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "readers/io/read_status.h"

namespace ovn {

// The "Multi Channel" export and the spike-column table read a last row
// without a line end unless its last number stops short (last_row.h); a row
// left out is noted (reader_shortfall).
ReadStatus ParseMultiChannelCSV(std::string_view bytes);
ReadStatus ReadMultiChannelCSV(const std::filesystem::path& path);

ReadStatus ParseSpikeColumnsCSV(std::string_view bytes);
ReadStatus ReadSpikeColumnsCSV(const std::filesystem::path& path);

// Accepts a list whose line 2 begins with "Recording", and also one whose
// line 1 names the time and electrode columns in fields 3 and 4 ("Time ...",
// "Electrode"), as the exports that put "Experiment ID" on line 2 do; either
// needs a "Plate Type" line. The rows end at a line beginning "Well Info" or
// at the end of the file; there a last row without a line end is read when
// it holds the fields of the row above it and its last number does not stop
// short, else left out and noted (last_row.h, reader_shortfall).
ReadStatus ParseAxionCSV(std::string_view bytes);
ReadStatus ReadAxionCSV(const std::filesystem::path& path);

// Well and electrode (0-based) of an Axion electrode name such as "D6_44" on a
// plate of `wells` wells (24, 48 or 96). False when the name does not parse or
// names a well or an electrode that the plate does not have.
bool AxionElectrode(std::string_view name, int wells, int& well, int& electrode);
// The Axion name of (well, electrode) on a plate of 24, 48 or 96 wells
// ("D6_44"); empty when the plate has no such electrode.
std::string AxionElectrodeName(int wells, int well, int electrode);

}  // namespace ovn

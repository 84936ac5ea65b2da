// Text-table reader: recordings that another program exported as a table.
//
// A header of free text lines names the columns with unit tags ("[s]", "(ms)",
// "[mV]", "(pA)", ...); then one row per sample: the time, and up to two
// signal columns, separated by tabs, semicolons, commas or blanks (the first
// of these that the first data row holds, in that order). The tags only rank
// the columns; values in V or nA are stored as they are. Times in ms are
// converted to s.
//
// Modes: 1 I-V step recording, 2 mEPSC current trace, 3 spike-time list.
// Parsing works on a byte buffer; ReadTextTable reads the whole file.
// GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "readers/io/read_status.h"

namespace ovn {

inline constexpr int32_t kTextTableMinRows = 11;  // fewer rows are not a recording

// Reads the table into Trace1Ch (one signal) or Trace2Ch (two signals) and,
// in mode 3, the times into SpikeTimes (at most 98,304 rows); sets the roles,
// ChannelCount (0, 1 or 2), SampleInterval (the first positive-time step),
// the ChannelSamples of the channel count, ChannelMin/ChannelMax of each
// stored channel (1e9 and -1e9 for the others), and in mode 3 SpikeCount and
// RecordingDuration (last time x 1.002). Succeeds when more than 10 rows were
// read. A time that is not a finite number ("nan", "inf", "abc") repeats the
// time above it in a sampled table (modes 1 and 2) below the rows that set
// the sampling interval, where each row keeps its place and a note
// (reader_notes) names the first such row; in those rows and in a spike list
// it refuses the table with its data row named. In a spike list an unended
// last row whose time is before the one above it is taken as cut and left
// out. A missing value is 0; a signal value that
// is there but not a number or beyond what an amplifier gives (plausible.h)
// refuses the table with its data row and column named. Blank lines among
// the rows are skipped. A last row without a line end is read when it holds
// every field of the row above it, else left out and noted (last_row.h,
// reader_shortfall).
ReadStatus ParseTextTable(std::string_view data, int mode);
ReadStatus ReadTextTable(const std::filesystem::path& path, int mode);

}  // namespace ovn

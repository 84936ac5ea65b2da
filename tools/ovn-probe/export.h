// ovn-probe export: opens and analyses one recording as `analyse` does, then
// writes one export with the program's own writers, without a window.
//
//   ovn-probe export KIND --task N FILE --out PATH [--sweep S] [--to csv|txt|xlsx]
//
// KIND:
//   ovnd          the binary spike-time file of a spike-time recording (one
//                 channel "11") or of a plate spike list (every electrode of
//                 every well), task 3
//   traces        the trace table: I-V sweeps (task 1), the mEPSC trace with
//                 its smoothed copy (2), the spike-train trace (3), the
//                 voltage-clamp steps (4); the whole recording is in view
//   events        the mEPSC events (task 2)
//   spikes        the I-V spike times (task 1)
//   aps           the action potentials of sweep S (task 1)
//   plotdata CODE the plot data of plot code CODE (task 3, one train)
//   list          the event list (task 2) or the I-V trace list (task 1)
//                 appended to its CSV or TXT file, or written to sheet 2 of
//                 a new workbook (xlsx), in the folder PATH; the
//                 voltage-clamp trace list (task 4, xlsx only)
// --sweep S shows sweep (or step) S alone, as the single-sweep view does.
// Prints {"file", "task", "kind", "out", "written", "error", "messages", ...};
// a recording that the open refuses gives "written" false, the refusal in
// "messages" and its cause in "detail". Exit status 0 when the file was written, 1 when the
// recording was refused or the write failed, 2 for a usage error.
#pragma once

namespace ovn::probe {

int RunExport(int argc, char** argv);

}  // namespace ovn::probe

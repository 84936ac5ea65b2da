// ovn-probe send: opens and analyses one recording as the program does, then
// runs the Send action into a folder.
//
//   ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K]
//                  [--explain] [--load-settings] [--well W] [--electrode E]
//                  [--roi A:B:TYPE]... [--ignore A:B]... [--biexp] [--outward]
//
// DIR (default: the current directory; created when missing) receives the
// table file "OVn_Params_<task>.csv"/".txt", to which repeated calls append,
// or a new workbook "Ovantrellium results <date> <time>.xlsx" per call, into
// which the K Sends of that call (default 1) write their rows. --explain
// gives the header cells their descriptions as comments, as the option
// "Parameter explanation in Excel" does. The whole recording is in view.
//
// Every task sends: 1 I-V, 2 mEPSC (trace prepared and analysed as
// `analyse --task 2` does; --biexp for bi-exponential event fits, --outward
// for upward events), 3 a single spike train or, for a plate spike list, the
// multi-unit view of well W (--well, counted from 1 as the window and the
// WellNo column count; default the well the open selects; a well beyond
// the plate, or one of which the file holds no spike time, is refused), 4
// voltage clamp (workbook only: CSV and TXT write nothing and say so), 5
// MEA: the trace of electrode E (counted from 0, default 0) of well W
// (counted from 1, default the first), whose
// spikes are not detected here (the row carries none). --roi adds a range
// of interest from A to B seconds whose acute-treatment type is TYPE
// (1..64), in the given order. --ignore (tasks 3 and 5; a single train or
// the MEA electrode) makes A to B seconds an ignored section before the
// analysis, as "Ignore the selected range" does (see ignore_option.h).
//
// --load-settings opens FILE as the window does with "Load last settings"
// on, which is how the window starts: the settings file Ovantrellium.ini
// and the recording's analysis settings file of the program data folder
// ($XDG_DATA_HOME/Ovantrellium) are read as the open sequence reads them, and
// an mEPSC trace keeps the threshold in force (or the one the file
// restored) instead of estimating it. So the window's first Send of a
// recording equals `send --load-settings`. The options given (--roi,
// --ignore, --well, --electrode, --biexp, --outward) stand over what the
// files restored; the output kind and --explain are the command line's. The
// answer then holds "settings", as `analyse --load-settings` prints it.
// Without it the recording is analysed with the start values of every
// setting, as `analyse` does.
//
// Prints {"file", "task", "to", "dir", "rows", "workbook", "messages"},
// whatever happens but a usage error: "rows" counts the rows that reached
// the file (0 when the workbook could not be saved), "messages" what the
// program would have shown; a recording that the open refuses gives 0
// rows, the refusal in "messages" and its cause in "detail"; a range that
// begins where the events or spikes of a full store end gets no row, and
// "messages" says so in the words of the store's box; a recording
// that cannot be sent with the options given (a well or electrode it does
// not have, an MEA electrode whose trace is refused, a range of interest
// that begins outside it) or a --dir that cannot be entered gives 0 rows
// and why in "messages" (and on stderr). Exit status 0 when every row was
// written, 1 on a failure, 2 for a usage error (a W below 1 or a negative
// E among them).
#pragma once

namespace ovn::probe {

int RunSend(int argc, char** argv);

}  // namespace ovn::probe

// ovn-probe send: opens and analyses one recording as the program does, then
// runs the Send action into a folder.
//
//   ovn-probe send --task N FILE --to xlsx|csv|txt [--dir DIR] [--count K]
//                  [--explain]
//
// DIR (default: the current directory; created when missing) receives the
// table file "OVn_Params_<task>.csv"/".txt", to which repeated calls append,
// or a new workbook "Ovantrellium results <date> <time>.xlsx" per call, into
// which the K Sends of that call (default 1) write their rows. --explain
// gives the header cells their descriptions as comments, as the option
// "Parameter explanation in Excel" does. The whole recording is in view and
// no range of interest is set. Only the I-V task (1) sends so far.
// Prints {"file", "task", "to", "dir", "rows", "workbook", "messages"};
// exit status 0 when every row was written, 1 on a failure, 2 for a usage
// error.
#pragma once

namespace ovn::probe {

int RunSend(int argc, char** argv);

}  // namespace ovn::probe

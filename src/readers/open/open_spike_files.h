// The spike-time, spike-list and multi-electrode rows of the open sequence:
// spike train (task 3) ASC, OSF, OVND and CSV; MEA (task 5) OVNB. Called
// through OpenRecording's table only; see open_recording.h.
//
// Success means the spike times are in the stores (ev.SpikeTimes, or the
// plate spike views with PlateWells, ElectrodesInUse and RecordingDuration),
// or, for OVNB, that the header was valid; the caller then prepares the view
// and runs the analysis. The multi-unit counts of the previous plate type are
// not cleared here: every plate reader clears the counts of its own type.
#pragma once

#include "readers/open/open_recording.h"

namespace ovn {

// Spike train: "ASC" one train; refused ("Error opening " + name) when fewer
// than four times were read.
OpenResult OpenASCForSpikeTrain(const OpenContext& ctx);
// Spike train: "OSF": every complete unit; multi-unit when more than one.
OpenResult OpenOSFForSpikeTrain(const OpenContext& ctx);
// Spike train: "OVND" spike lists of a plate (multi-unit); a file without the
// "** Ovantrellium" line or without channel names is refused.
OpenResult OpenOvndForSpikeTrain(const OpenContext& ctx);
// Spike train: "CSV" spike lists ("Multi Channel", spike columns, Axion); a
// list that is not recognised, or that its reader refuses, is refused.
OpenResult OpenCSVForSpikeTrain(const OpenContext& ctx);
// MEA: "OVNB" header; an invalid header is refused with "Error opening " +
// name + CR. Sets DataLoaded, as the sequence does before the MEA analysis.
OpenResult OpenOvnbForMEA(const OpenContext& ctx);

}  // namespace ovn

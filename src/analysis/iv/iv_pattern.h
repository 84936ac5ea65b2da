// Firing pattern of the I-V step spikes: interspike intervals, the interval
// contrast of each spike and the burstiness of each sweep
// (CalcIVISIParams), and two accommodation ratios per sweep
// (CalcIVAccommodation, which needs the intervals); each also writes its
// means over the sweeps into IVParams. Run after DetectIVSpikes, on the GUI
// thread. Running sums are float32.
#pragma once

namespace ovn {

// IVSpISI (s) and IVSpISIContrast for spikes 1..n-1 of every sweep (entry n
// is 0), IVBurstiness for sweeps with at least 3 spikes; ISICntrs, ISIBness.
// The contrast of spike 1 compares the first-spike latency with the first
// interval, that of spike k > 1 the interval before it with the one after.
void CalcIVISIParams();

// IVAccomm = mean ISI(k)/ISI(k+1), IVAccomm1 = ISI(1)/ISI(n-1) for sweeps
// with at least 3 spikes; ISIAcc, ISIAcc1 = the means of the positive values.
void CalcIVAccommodation();

}  // namespace ovn

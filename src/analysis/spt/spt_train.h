// One spike train: spike detection on a sampled voltage trace, the
// interspike-interval series, the y range of the trace panels and the
// finders of the spikes and bursts inside the full-panel and zoom windows.
//
// Times in s, potentials in mV, positions in samples; spikes numbered from 0.
// GUI thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/view_state.h"

namespace ovn {

// Slope spike detector on VmTrace (TraceLength samples, SampleInterval s):
// a spike is the sample before the first negative central difference after
// the central difference exceeded S x SampleInterval, S = 30,000 mV/s for a
// trace that overshoots 10 mV from below -40 mV (ChannelMin/ChannelMax of
// VmChannel[0]), else 14,000 mV/s at 10 kHz or faster, else 5,000 mV/s.
// Peaks below -15 mV are dropped. Ignored sections are jumped over (the armed
// state survives a jump). Writes SpikeTimes, EventPeakPos, EventPeakLevel and
// SpikeCount (at most 98,304: a detection whose store is full stops at the
// next spike it finds, and SpikeStoreFullAt says from which time on the
// spikes are not in the store; 0 when the store holds every spike of the
// trace, exactly 98,304 among them). Does nothing when TraceHasSamples is 0
// or there is no VmTrace; the last two samples never become spikes.
void DetectSpTSpikes();

// A train read as spike times leaves out the spikes of the ignored sections
// (IgnoredTimeSections 1 .. IgnoredCount; a spike at either end of a section
// is inside it), as the detector does on a sampled trace: KeepTrainAsLoaded
// keeps SpikeTimes[0 .. SpikeCount - 1] as the train read;
// LeaveOutIgnoredSpikes puts the kept train back into SpikeTimes and
// SpikeCount without those spikes (all of them when no section is left).
void KeepTrainAsLoaded();
void LeaveOutIgnoredSpikes();
// The spikes of the single train after its ignored sections changed:
// DetectSpTSpikes on a sampled trace, else LeaveOutIgnoredSpikes.
void FindTrainSpikes();
// Whether time t lies inside one of the ignored sections of a train read as
// spike times.
bool InIgnoredTimeSection(double t);

// Ignored sections of the train shown (ShownTrainTask): in samples
// (IgnoredSections) for a sampled trace and an MEA electrode, else in seconds
// (IgnoredTimeSections).
bool IgnoredSectionsInSamples();
// Whether spikes i < j of the shown train (SpikeTimes, or EventPeakPos where
// the sections are in samples) have an ignored section between them or
// touching either: the stretch between them is not a stretch the cell was
// recorded in, so their interval is none the cell produced.
bool IntervalSpansIgnored(int32_t i, int32_t j);
// The ignored sections in seconds (IgnoredTimeSections 1 .. IgnoredCount)
// while the shown train keeps them in seconds (spike times, also the
// electrodes of a plate); none where they are in samples.
std::vector<TimeSection> IgnoredTimeSectionList();
// Whether one of `sections` lies between times a <= b or touches either.
bool TimesSpanSection(const std::vector<TimeSection>& sections, float a, float b);
// Seconds of [a, b] (s) that lie inside the ignored sections of the shown
// train (samples count SampleInterval each, as the mEPSC frequency counts them).
double IgnoredTimeWithin(double a, double b);

// ISISeries[i] = SpikeTimes[i + lag] - SpikeTimes[i] for i = 0 .. n - lag - 1
// and ISIDiffs[i] = ISISeries[i + 1] - ISISeries[i] for i = 0 .. n - lag - 2
// (entry 0 of both is 0 when the train is shorter). Callers pass lag 1. An
// interval that spans an ignored section is 0, as is every difference it
// enters: the statistics, histograms and plots leave zero intervals out
// while sections are ignored.
void CalcISI(int32_t lag);
// The same on any train: `t` holds n spike times; isi and diffs take at most
// n entries.
void SpikeIntervals(const float* t, int32_t n, int32_t lag, float* isi, float* diffs);

// FullYMin/FullYMax and ZoomYMin/ZoomYMax: the range of VmTrace over the full
// window outside the ignored sections with 2 % margins; the voltage channel's
// stored range when no sample is seen.
void CalcSpTYRange();

// The first and last position inside [a, b] of the n sorted positions p, the
// search starting from the nearer end (fromStart). From the start a position
// equal to a is inside and one equal to b outside; from the end the reverse.
// With no position inside, last < first; with n = 0 both are 0. Never reads
// outside p[0 .. n - 1].
void FindWindowItems(const int32_t* p, int32_t n, int32_t a, int32_t b, bool fromStart,
                     int32_t& first, int32_t& last);
void FindWindowItems(const float* p, int32_t n, float a, float b, bool fromStart, int32_t& first,
                     int32_t& last);

// Windows in samples (searched in EventPeakPos; from the start when a <
// TraceLength / 2) and in seconds (searched in SpikeTimes; from the start when
// a < RecordingDuration / 2). The Full variants set FirstVisibleItem and
// LastVisibleItem; the Zoom variants ZoomFirstItem and ZoomLastItem and then,
// when the train holds a spike, FindZoomBursts (a train without spikes keeps
// the burst range as it was; its readers cut it to the bursts that exist).
void FindFullSpikes(int32_t first, int32_t last);
void FindZoomSpikes(int32_t first, int32_t last);
void FindFullSpikesT(float first, float last);
void FindZoomSpikesT(float first, float last);
// ZoomFirstBurst and ZoomLastBurst: the bursts whose first spike lies between
// the times of ZoomFirstItem and ZoomLastItem; 0 and -1 when none.
void FindZoomBursts();

}  // namespace ovn

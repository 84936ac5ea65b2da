// Bursts of a spike train, burst clusters and per-burst parameters.
//
// A burst is a run of consecutive spikes with short interspike intervals,
// found by one of three algorithms (BAlgorithm): 1 "Intraburst limit" (runs
// of intervals <= MaxIntraB), 2 "Min/Max ISI" (such runs, kept only when they
// end in a pause longer than MinInterB), 3 "ISI ratio (2.5)" (runs that begin
// and end where the interval changes by a factor of 2.5 or more). Every burst
// has at least MinSpInB spikes; bursts follow each other in time and never
// overlap. Times in s.
//
// The routines on explicit arrays (FindBursts, FindBurstClusters,
// BurstParameters) serve any train, so the multi-unit and MEA analyses run
// them per electrode; DetectBursts, DetectBurstClusters and CalcBurstParams
// run them on the current train (ovn::ev) with the current settings.
#pragma once

#include <cstdint>

namespace ovn {

struct BurstRule {
  int32_t algorithm = 1;  // 1..3; any other number finds no burst
  float maxIntra = 0.5f;  // s, longest interval inside a burst (> 0)
  float minInter = 1.0f;  // s, shortest pause after a burst (algorithm 2)
  int32_t minSpikes = 2;  // fewest spikes of a burst (>= 2)
};

// Where FindBursts writes: first and last spike and the spike count of each
// burst, at most `capacity` bursts; `count` is the number stored.
struct BurstList {
  int32_t* first = nullptr;
  int32_t* last = nullptr;
  float* spikes = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};

// Bursts of a train of n spikes from its n - 1 intervals isi[0 .. n - 2]
// (isi[i] = t[i + 1] - t[i]). Fewer than three spikes give no burst. A run
// that starts at the first spike and lasts to the last spike is no burst.
// Algorithm 3 takes the ratio of two zero intervals (spikes at equal times)
// as 1 and of a positive interval to a zero one as infinite.
void FindBursts(const float* isi, int32_t n, const BurstRule& rule, BurstList& out);

// Burst clusters: groups of bursts separated by pauses of at most 4 x
// maxIntra and ended by a pause longer than 8 x maxIntra (or by the end of the
// train), and single bursts longer than 8 x maxIntra followed by a pause
// longer than 4 x maxIntra. Writes the first and last spike of each cluster
// and returns their number, at most `capacity` (the search stops there).
int32_t FindBurstClusters(const float* t, const int32_t* first, const int32_t* last, int32_t bursts,
                          float maxIntra, int32_t* clusterFirst, int32_t* clusterLast,
                          int32_t capacity);

// Per burst b: cycle = t[first(b + 1)] - t[first(b)] (0 for the last burst),
// duration = t[last(b)] - t[first(b)], rate = spikes / duration (0 for a
// duration of 0), separation index si = the mean interval within the shorter
// neighbouring pause (the first burst's pause before it runs from time 0; the
// last burst has only the pause before it) over the mid-range of its
// intraburst intervals, minus 1 (0 for a single burst or intervals of 0).
// Entries 0 .. bursts - 1 are written.
void BurstParameters(const float* t, const int32_t* first, const int32_t* last, const float* spikes,
                     int32_t bursts, float* cycle, float* duration, float* rate, float* si);

// The current train: BurstFirstSpike, BurstLastSpike, BurstSpikeCount and
// BurstCount from ISISeries (CalcISI with lag 1 first) and BAlgorithm,
// MaxIntraB, MinInterB, MinSpInB. An interval across an ignored section (0
// in ISISeries) is taken as the later spike time less the earlier.
void DetectBursts();
// ClusterFirstSpike, ClusterLastSpike and ClusterCount (at most 8,192), the
// pauses measured from spike time to spike time, across a section too.
void DetectBurstClusters();
// BurstCycle, BurstDuration, BurstRate, BurstSI; the entry after the last
// burst is cleared too (where the arrays have one). A cycle from a burst
// before an ignored section to one after it is 0.
void CalcBurstParams();

// The rule of the current settings (clamped).
BurstRule CurrentBurstRule();

}  // namespace ovn

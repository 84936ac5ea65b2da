// Episode segmentation and sweep building for step protocols.
//
// A step protocol arrives as one long trace per channel (ABF episodes, DDF,
// SND, text tables and ATF sweeps are stored one after the other). The
// detectors below find the current steps on rec.ImTrace and fill the episode
// table of `rec` (EpisodeStart/EpisodeEnd: first and last sample of the step
// in the concatenated trace, times in s as float32, episodes 1..EpisodeCount
// at most 320). BuildSweeps then copies a window around every step into
// SweepStore ([channel slot 0..1][sweep 1..320][131,072 samples], slot = the
// channel number of the role). For voltage-clamp recordings DetectStimMarkers
// finds the marker events on rec.StimTrace and BuildEventSweeps copies windows
// around them into EventWindowStore (the same memory).
//
// Callers: the open sequence, right after a reader and SetChannelBuffers (or
// the ATF reader) have set VmTrace, ImTrace, TraceLength and SampleInterval,
// and only when the views the path needs exist:
//   I-V ABF episodic:  SplitABFEpisodes(header), BuildSweeps
//   I-V ATF:           DetectATFSteps (unless StepsFromHeader), BuildSweeps
//   I-V DDF:           DetectCurrentSteps, check EpisodeTableUsable, BuildSweeps
//   I-V SND:           DetectSNDSteps, BuildSweeps
//   I-V CSV table:     DetectTableSteps, BuildSweeps
//   VC DDF:            DetectStimMarkers, check Level4Count / MaxMarkerDuration,
//                      BuildEventSweeps
// Every detector clears the six episode arrays and restarts PreMargin and
// PostMargin from cfg.PreMarginSetting / cfg.PostMarginSetting first.
//
// Bounds: the edge tests look a few ms beyond the sample under test; a test
// that would need a sample outside the trace finds no edge there. Windows that
// reach outside the trace are filled with copies of the trace's first or last
// sample. No routine reads or writes outside the trace, a sweep or a window.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "foundation/stores.h"

namespace ovn {

struct ABFHeader;

// Marker events of a voltage-clamp recording (level 4: a test step of the
// command voltage, about 4 V on the marker channel; level 3: its leak pulse,
// about 3 V), arrays indexed 1..count, and the steps whose windows were built.
struct StimMarkerState {
  int32_t Level4Start[kMaxEpisodes + 1] = {};
  int32_t Level4End[kMaxEpisodes + 1] = {};
  int32_t Level4Count = 0;
  int32_t Level3Start[kMaxEpisodes + 1] = {};
  int32_t Level3End[kMaxEpisodes + 1] = {};
  int32_t Level3Count = 0;
  float MarkerStartTime[kMaxEpisodes + 1] = {};  // s
  float MarkerEndTime[kMaxEpisodes + 1] = {};    // s
  float MarkerDuration[kMaxEpisodes + 1] = {};   // s
  float MaxMarkerDuration = 0;                   // s
  float MarkerPre = 0;                           // 0.1 x MaxMarkerDuration, s before each event
  float MarkerPost = 0;                          // 0.3 x MaxMarkerDuration, s after it
  float MarkerWindow = 0;                        // MarkerPre + MaxMarkerDuration + MarkerPost
  uint8_t VCStepValid[kMaxEpisodes + 1] = {};    // 1 = the windows of step k exist
};
extern StimMarkerState markers;

// Episode table of an ABF episodic recording: the first step found forwards
// and the last found backwards (50 pA, then 10 pA), as positions within an
// episode of SamplesPerEpisode / ADCChannels samples; the longer one (last
// when more than 1.5 x the first) is repeated for every episode. EpisodeCount
// 0 (and SweepWindow 0) when no step is found. Episodes that would not lie
// wholly inside the trace are not counted.
void SplitABFEpisodes(const ABFHeader& h);
// Same, from the three header fields it reads.
void SplitEpisodes(int32_t actualEpisodes, int32_t samplesPerEpisode, int32_t channels);

// Episode table of ATF sweeps already concatenated: EpisodeCount is the number
// of sweeps the ATF reader left; the step is searched in the first sweep (40
// pA, then 6 pA), and in the following sweeps in turn while none is found
// (protocols that start at 0 pA); the first sweep with a step gives the
// window repeated in every sweep. When no sweep holds a step the six
// arrays stay cleared and EpisodeCount / SweepWindow keep their values
// (EpisodeTableUsable is then false).
void DetectATFSteps();

// Episode table from a noise-scaled edge search with a regular period (DDF):
// threshold 25 x the S.D. of the first 20 ms (3..100 pA), up to 640 edges, the
// period from the first three edges, extrapolated and snapped to edges within
// 20 ms; an incomplete last step (under 0.8 x the previous) is dropped. Fewer
// than three edges give an empty table (EpisodeCount 0, MaxStepDuration 0).
void DetectCurrentSteps();
// Text tables: DetectCurrentSteps unchanged.
void DetectTableSteps();
// Episode table of an SND model recording: flat steps in pairs of edges
// (4 pA), gaps of more than 1.9 periods filled, last step dropped under 0.9 x
// the previous.
void DetectSNDSteps();

// True when 1 <= EpisodeCount <= 320, MaxStepDuration > 0 and every episode
// has 0 <= EpisodeStart < EpisodeEnd < TraceLength. The open sequence refuses
// a recording whose table is not usable ("No current steps found in ").
bool EpisodeTableUsable();

// Copies the episodes into SweepStore: sweep k of slot VmChannel[0] (and of
// slot ImChannel[0] unless StepsFromHeader) receives min(SweepWindow/dt + 1,
// 131,072) samples from PreMargin before EpisodeStart[k]. Clears DataLoaded
// on entry and sets it when done. Returns false (DataLoaded 0, nothing
// copied) when the table is not usable or a role has no SweepStore slot
// (channel 2 or 3) or no trace.
bool BuildSweeps();

// Level-3 and level-4 marker events on rec.StimTrace (unscaled marker volts).
// Level4Count 0 when no complete level-4 event exists; at most 320 of each.
void DetectStimMarkers();
// Windows of min(MarkerWindow/dt + 1, 32,768) samples around the markers into
// EventWindowStore: slots 0 and 4 current and slot 1 voltage around level-4
// event k; slots 2 and 5 current and slot 3 voltage around level-3 event k
// (only for k <= Level3Count). Clears DataLoaded on entry, sets it when done;
// false when a view is missing.
bool BuildEventSweeps();

}  // namespace ovn

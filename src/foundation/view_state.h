// View-window state that the trace panels and the analyses share, and the
// ignored sections and ranges of interest that every analysis skips or
// evaluates. Written by the panels, the shell and the window finders of the
// analyses; GUI thread only.
#pragma once

#include <cstdint>

namespace ovn {

inline constexpr int kMaxSections = 64;  // ignored sections, ranges of interest

struct SampleSection {
  int32_t start = 0;
  int32_t end = 0;
};
struct TimeSection {
  float start = 0;
  float end = 0;
};

struct ViewState {
  // Full-panel and zoom windows: samples of the concatenated recording, or s.
  int32_t FullFirstSample = 0, FullLastSample = 0;
  int32_t ZoomFirstSample = 0, ZoomLastSample = 0;
  float FullFirstTime = 0, FullLastTime = 0;
  float ZoomFirstTime = 0, ZoomLastTime = 0;
  float PrevZoomFirstTime = 0, PrevZoomLastTime = 0;
  // First and last sweep, event or spike inside each window (last < first: none).
  int32_t FirstVisibleItem = 0, LastVisibleItem = -1;
  int32_t ZoomFirstItem = 0, ZoomLastItem = -1;
  int32_t ZoomFirstBurst = 0, ZoomLastBurst = -1;
  float FullYMin = 0, FullYMax = 0, ZoomYMin = 0, ZoomYMax = 0;
  int32_t CursorSample = 0;
  float CursorTime = 0;
  int32_t SelectedSweep = 0;
  uint8_t SingleSweepView = 0;
  // The same for the steps of a voltage-clamp recording, and whether hovering
  // over the plot boxes leaves the voltage-clamp selection as it is.
  int32_t SelectedVCSweep = 0;
  uint8_t SingleVCSweepView = 0;
  uint8_t VCSweepHoverLocked = 0;

  // Ignored sections, entries 1..IgnoredCount, sorted by start, not overlapping.
  SampleSection IgnoredSections[kMaxSections + 1] = {};
  uint8_t IgnoredCount = 0;
  TimeSection IgnoredTimeSections[kMaxSections + 1] = {};  // spike times without a trace
  // Ranges of interest, entries 1..RoiCount.
  SampleSection RoiRanges[kMaxSections + 1] = {};
  TimeSection RoiTimeRanges[kMaxSections + 1] = {};
  uint8_t RoiTypes[kMaxSections + 1] = {};
  int32_t RoiCount = 0;
};

extern ViewState view;

}  // namespace ovn

#include "plots/animation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "analysis/iv/iv_store.h"
#include "analysis/mea/mea_detect.h"
#include "analysis/mepsc/mepsc_prepare.h"
#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_spectra.h"
#include "analysis/spt/spt_plot_data.h"
#include "analysis/spt/spt_train.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/threads.h"
#include "foundation/view_state.h"
#include "plots/plot_tasks.h"
#include "plots/status_line.h"
#include "readers/open/open_recording.h"

namespace ovn {

namespace {

// Numbers, names and saves the frames of one run.
class Frames {
 public:
  Frames(AnimationHost& host, const AnimationSetup& setup, std::string prefix, int panel)
      : host_(host), setup_(setup), prefix_(std::move(prefix)), panel_(panel) {}

  // Saves the next frame; false (and the run ends) when it could not be
  // written. Panels other than the boxes, the zoom and the spike panel
  // number their frames but save none.
  bool Save() {
    ++count_;
    const bool saved =
        (panel_ >= 1 && panel_ <= 4) || panel_ == kZoomPanel || panel_ == kSpikePanel;
    if (!saved) return true;
    const std::string path = setup_.tempFolder + prefix_ + AnimFrameNumber(count_) + ".bmp";
    if (host_.SaveFrame(panel_, path)) return true;
    failed_ = true;
    error_ = AnimFrameSaveError(path);
    return false;
  }
  // The end of a run whose frame could not be written: nothing restored,
  // no program started.
  AnimationRun Failed() const {
    AnimationRun r;
    r.frames = count_;
    r.saveFailed = true;
    r.error = error_;
    return r;
  }
  AnimationRun Finish(int loops, int delay) {
    AnimationRun r;
    r.frames = count_;
    r.saveFailed = failed_;
    r.error = error_;
    if (!failed_ && !setup_.helperPath.empty()) {
      host_.StartProgram(setup_.helperPath, AnimProgramArguments(loops, delay, prefix_));
      r.programStarted = true;
    }
    return r;
  }

 private:
  AnimationHost& host_;
  const AnimationSetup& setup_;
  std::string prefix_;
  int panel_;
  int count_ = 0;
  bool failed_ = false;
  std::string error_;
};

// The prefix of the sliding-window routines: "P" and the box number added.
std::string WindowPrefix(const AnimationSetup& s, int box) {
  std::string p = AnimFramePrefix(s.dataFileName);
  p.pop_back();
  return p + "_P" + std::to_string(box) + "_";
}

// The repaint of one window frame, and of the restored window: the zoom
// panel redrawn, box 1 and the visible boxes 2..4 with their status lines
// from the statistics of that window, then the window's pending paints.
void RepaintWindow(AnimationHost& host, PlotBoxView& v) {
  host.RefreshStatistics();
  Panel(kZoomPanel).CopyOnly = 0;
  host.RepaintPanel(kZoomPanel);
  for (int box = 1; box <= 4; ++box) {
    if (box > 1 && !v.PlotBoxVisible(box)) continue;
    v.RepaintPlotBox(box);
    UpdatePboxStatus(v, box);
  }
  host.ProcessPendingEvents();
}

// Steps first..last and back to first (the last step once), each shown
// alone in `panel`; then the all-steps view again.
AnimationRun StepRun(AnimationHost& host, const AnimationSetup& setup, int panel, int first,
                     int last, int32_t& selected, uint8_t& single, int delay) {
  Frames frames(host, setup, AnimFramePrefix(setup.dataFileName), panel);
  std::vector<int> order;
  for (int s = first; s <= last; ++s) order.push_back(s);
  for (int s = last - 1; s >= first; --s) order.push_back(s);
  for (int s : order) {
    selected = s;
    single = 1;
    Panel(panel).CopyOnly = 0;
    host.RepaintPanel(panel);
    host.ProcessPendingEvents();
    if (!frames.Save()) return frames.Failed();
  }
  single = 0;
  selected = 0;
  Panel(panel).CopyOnly = 0;
  host.RepaintPanel(panel);
  return frames.Finish(0, delay);
}

unsigned VisibleBoxBits(PlotBoxView& v) {
  unsigned bits = 0x2;
  for (int box = 2; box <= 4; ++box)
    if (v.PlotBoxVisible(box)) bits |= 1u << box;
  return bits;
}

// The time-window routines of the single train (mua false) and of the
// multi-unit view.
AnimationRun TimeWindowRun(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                           int box, bool multiUnit) {
  const float lw = (view.FullLastTime - view.FullFirstTime) / 10;
  const float step = lw / 32;
  if (!(step > 0)) return {};
  Frames frames(host, setup, WindowPrefix(setup, box), box);
  auto setSamples = [](float a, float b) {
    if (rec.TraceHasSamples && rec.SampleInterval > 0) {
      view.ZoomFirstSample = static_cast<int32_t>(std::floor(a / rec.SampleInterval));
      view.ZoomLastSample = static_cast<int32_t>(std::floor(b / rec.SampleInterval));
    }
  };
  float a = view.FullFirstTime, b = a + lw;
  while (b <= view.FullLastTime) {
    view.PrevZoomFirstTime = view.ZoomFirstTime;
    view.PrevZoomLastTime = view.ZoomLastTime;
    view.ZoomFirstTime = a;
    view.ZoomLastTime = b;
    if (multiUnit) {
      FindMUAZoomSpikes(rec.CurrentWell, a, b);
      CalcMUAPlotData(0);
      // The frame shows the spectra of this window, not of the last one.
      WaitForWorkers();
    } else {
      setSamples(a, b);
      FindZoomSpikesT(a, b);
      CalcSpTPlotData(VisibleBoxBits(v), cfg.ISIHistParzen != 0);
    }
    RepaintWindow(host, v);
    if (!frames.Save()) return frames.Failed();
    const float na = a + step, nb = b + step;
    // A step lost in the rounding of large times would never end the run.
    if (!(nb > b)) break;
    a = na;
    b = nb;
  }
  view.PrevZoomFirstTime = view.ZoomFirstTime;
  view.PrevZoomLastTime = view.ZoomLastTime;
  view.ZoomFirstTime = view.FullFirstTime;
  view.ZoomLastTime = view.FullLastTime;
  // The plot data follow the restored window too: the boxes would otherwise
  // show the last frame's histograms and spectra under the whole window.
  if (multiUnit) {
    FindMUAZoomSpikes(rec.CurrentWell, view.ZoomFirstTime, view.ZoomLastTime);
    CalcMUAPlotData(0);
    WaitForWorkers();
  } else {
    setSamples(view.ZoomFirstTime, view.ZoomLastTime);
    FindZoomSpikesT(view.ZoomFirstTime, view.ZoomLastTime);
    CalcSpTPlotData(VisibleBoxBits(v), cfg.ISIHistParzen != 0);
  }
  RepaintWindow(host, v);
  return frames.Finish(1, 70);
}

}  // namespace

std::string AnimFramePrefix(std::string_view name) {
  const size_t p = name.rfind('.');
  if (p == std::string_view::npos) return "OVnGIF_";
  return std::string(name.substr(0, p)) + "_";
}

std::string AnimFrameSaveError(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file(path);
  const bool folder = std::filesystem::is_directory(file.parent_path(), ec);
  return "Cannot create file \"" + path + "\". " +
         (folder ? "The file could not be written." : "The folder does not exist.");
}

std::string AnimFrameNumber(int n) {
  std::string s = std::to_string(n);
  if (s.size() == 1) return "00" + s;
  if (s.size() == 2) return "0" + s;
  return s;
}

std::vector<std::string> AnimProgramArguments(int loops, int delay, std::string_view prefix) {
  const std::string_view filter = prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
  return {"NumLoops=" + std::to_string(loops), "FDelay=" + std::to_string(delay), "EraseFile=True",
          "FiltSt=" + std::string(filter)};
}

AnimationRun AnimateIVTraces(AnimationHost& host, const AnimationSetup& setup) {
  const int first = view.FirstVisibleItem, last = view.LastVisibleItem;
  if (last < first + 2) return {};
  return StepRun(host, setup, kZoomPanel, first, last, view.SelectedSweep, view.SingleSweepView,
                 80);
}

AnimationRun AnimateVCTraces(AnimationHost& host, const AnimationSetup& setup) {
  const int first = view.FirstVisibleItem, last = view.LastVisibleItem;
  if (last < first + 2) return {};
  return StepRun(host, setup, kZoomPanel, first, last, view.SelectedVCSweep, view.SingleVCSweepView,
                 70);
}

AnimationRun AnimateAPs(AnimationHost& host, const AnimationSetup& setup) {
  if (iv.IVFirstSpikingSweep > rec.EpisodeCount - 2) return {};
  return StepRun(host, setup, kSpikePanel, 1, rec.EpisodeCount, view.SelectedSweep,
                 view.SingleSweepView, 80);
}

void FollowSampleWindowEvents(PlotBoxView&) {
  FindEventsInZoom(view.ZoomFirstSample, view.ZoomLastSample);
}

void FollowSampleWindowSpikes(PlotBoxView& v) {
  FindMEAZoomSpikes(view.ZoomFirstSample, view.ZoomLastSample);
  CalcSpTPlotData(VisibleBoxBits(v), cfg.ISIHistParzen != 0);
}

namespace {

// A frame of a sample window draws what the task shown finds in that window.
void FollowSampleWindow(PlotBoxView& v) {
  if (const auto follow = ShownPlotTask().followSampleWindow) follow(v);
}

}  // namespace

AnimationRun AnimateSampleWindow(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                                 int box) {
  const int64_t lw = (static_cast<int64_t>(view.FullLastSample) - view.FullFirstSample) / 10;
  const int64_t step = lw / 26;
  if (step < 100) return {};
  Frames frames(host, setup, WindowPrefix(setup, box), box);
  const double dt = rec.SampleInterval;
  for (int64_t a = view.FullFirstSample, b = a + lw; b <= view.FullLastSample;
       a += step, b += step) {
    view.ZoomFirstSample = static_cast<int32_t>(a);
    view.ZoomLastSample = static_cast<int32_t>(b);
    view.ZoomFirstTime = static_cast<float>(a * dt);
    view.ZoomLastTime = static_cast<float>(b * dt);
    FollowSampleWindow(v);
    RepaintWindow(host, v);
    if (!frames.Save()) return frames.Failed();
  }
  view.ZoomFirstSample = view.FullFirstSample;
  view.ZoomLastSample = view.FullLastSample;
  view.ZoomFirstTime = static_cast<float>(view.FullFirstSample * dt);
  view.ZoomLastTime = static_cast<float>(view.FullLastSample * dt);
  FollowSampleWindow(v);
  RepaintWindow(host, v);
  return frames.Finish(1, 80);
}

AnimationRun AnimateSpTWindow(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                              int box) {
  return TimeWindowRun(host, v, setup, box, false);
}

AnimationRun AnimateMUAWindow(AnimationHost& host, PlotBoxView& v, const AnimationSetup& setup,
                              int box) {
  return TimeWindowRun(host, v, setup, box, true);
}

}  // namespace ovn

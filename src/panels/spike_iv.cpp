/*
 * Paints the I-V spike panel by building one AP view per spike of the chosen sweep, then drawing
 * up to nine blocks that the cfg flags select. Each AP is a pointer to samples with a display
 * window cut so that every read of k - 1 and k + 1 stays inside those samples. FindSpikeIVSweeps
 * picks the spike sweep S and the rebound sweep R, and it also sets spikeiv.ExportAPsEnabled.
 * PaintSpikes builds the APs and runs one range pass over the first and last spike to fix the
 * axes, then hands the ranges to the Painter. The menu handler only flips flags and asks for a
 * repaint, and each paint reads the flags afresh.
 */
#include "panels/spike_iv.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "analysis/iv/iv_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"

namespace ovn {

// Written only by FindSpikeIVSweeps, which clears ExportAPsEnabled on every call and sets it again
// only in the single-sweep view.
SpikeIVState spikeiv;

namespace {

constexpr int kPanel = kSpikePanel;

// floor(x) as a sample index when x is finite and not absurd.
bool FloorIndex(double x, int64_t& out) {
  // The 1e12 bound keeps the cast inside the int64_t range; NaN, infinities and larger values
  // return false and leave out untouched.
  if (!std::isfinite(x) || std::fabs(x) > 1e12) return false;
  out = static_cast<int64_t>(std::floor(x));
  return true;
}

int SweepLimit() {
  // Sweep indices run 1..limit; a negative EpisodeCount gives 0, so no sweep qualifies.
  return std::clamp(rec.EpisodeCount, 0, kMaxEpisodes);
}

// A count stored as a float, floor(value + 0.1), cut to 0..80.
int CountOf(float value) {
  if (!std::isfinite(value)) return 0;
  // The + 0.1 absorbs float error in stored whole numbers: 2.95 gives floor(3.05) = 3, 2.85 gives
  // 2, and -0.5 gives -1, which is then cut to 0.
  const double n = std::floor(static_cast<double>(value) + 0.1);
  return static_cast<int>(std::clamp(n, 0.0, static_cast<double>(kIVMaxSpikes)));
}

// Sample spacing of the waveform records, taken as a single-precision value.
float RecordSpacing() {
  // With SpkSpline the spacing is the fixed 1e-5 s, whatever the recording's sample interval.
  return cfg.SpkSpline ? 1e-5f : static_cast<float>(rec.SampleInterval);
}

enum class Quantity : uint8_t { V, D1, D2 };

// The samples of one action potential: a waveform record or a sweep.
struct AP {
  bool ok = false;
  const float* v = nullptr;
  float t = 0;
  int64_t lo = 0, hi = -1;             // samples k whose neighbours k - 1, k + 1 exist
  int64_t E = 0, End = -1;             // nominal display window
  int64_t from = 0, to = -1;           // the window cut to lo .. hi
  int64_t mark[4] = {-1, -1, -1, -1};  // header samples (upstroke, threshold, kink, peak); -1 none
  // The derivatives read v[k - 1] and v[k + 1], so k must lie in lo .. hi; every caller walks from
  // .. to, which lies inside that range.
  double value(Quantity q, int64_t k) const {
    switch (q) {
      case Quantity::V:
        return v[k];
      case Quantity::D1:
        return APFirstDerivative(v, k, t);
      case Quantity::D2:
        return APSecondDerivative(v, k, t);
    }
    return 0;
  }
};

// Elements of a waveform record that hold samples: first .. last.
void RecordExtent(int64_t& first, int64_t& last) {
  const IVCutout g = IVCutoutGeometry();
  first = kIVCutoutHead;
  // The filled part ends at whichever comes first: the cut-out's sample count after the header, or
  // the end of the record.
  last = std::min<int64_t>(kIVCutoutHead + static_cast<int64_t>(g.count), kIVWaveformLength) - 1;
}

// Header element k of a record as a sample inside first .. last, or -1.
int64_t HeaderSample(const float* w, int k, int64_t first, int64_t last) {
  int64_t i = 0;
  // Header values are floats, and the + 0.1 guards whole numbers stored slightly low, so 499.97
  // gives 500.
  if (!FloorIndex(static_cast<double>(w[k]) + 0.1, i) || i < first || i > last) return -1;
  return i;
}

// Builds the AP of spike i of sweep s from its waveform record; every early return leaves ok
// false, so the painter skips the spike.
AP RegularAP(int s, int i, double W) {
  AP a;
  a.v = IVSpikeWaveform(s, i);
  a.t = RecordSpacing();
  if (!a.v || !(a.t > 0)) return a;
  int64_t first = 0, last = -1;
  RecordExtent(first, last);
  // Fewer than three filled samples leave no k that has both neighbours.
  if (last - first < 2) return a;
  a.lo = first + 1;
  a.hi = last - 1;
  // The upstroke index anchors the window, and without it the spike is not drawn.
  const int64_t e0 = HeaderSample(a.v, 0, first, last);
  if (e0 < 0) return a;
  const double e = static_cast<double>(a.v[0]) + 0.1;
  // The window runs a quarter of W before the upstroke and three quarters after, in record
  // samples: with W = 0.006 s, spacing 1e-5 s and v[0] = 500, e = 500.1, E = floor(350.1) = 350
  // and End = floor(950.1) = 950.
  if (!FloorIndex(e - 0.25 * W / a.t, a.E) || !FloorIndex(e + 0.75 * W / a.t, a.End)) return a;
  // mark[0] only has to lie in first .. last, because it serves as a window bound and axis origin.
  // Marks 1 to 3 are drawn through value() and so must lie in lo .. hi.
  a.mark[0] = e0;
  for (int k = 1; k <= 3; ++k) {
    const int64_t m = HeaderSample(a.v, k, first, last);
    a.mark[k] = (m >= a.lo && m <= a.hi) ? m : -1;
  }
  // E and End stay nominal so that TimeBlock can align each spike on its own E even when from is
  // cut.
  a.from = std::max(a.E, a.lo);
  a.to = std::min(a.End, a.hi);
  a.ok = a.from <= a.to;
  return a;
}

// Rebound spikes are read from voltage sweep r at the recording's sample interval, with the window
// placed around the stored rebound time in seconds; no marks are set, so all stay -1.
AP ReboundAP(int r, int i, double W) {
  AP a;
  a.v = IVVoltageSweep(r);
  const double dt = rec.SampleInterval;
  a.t = static_cast<float>(dt);
  const int64_t n = IVSweepSampleCount();
  if (!a.v || !(dt > 0) || !(a.t > 0) || n < 3) return a;
  const double T = iv.IVReboundSpTime[r][i];
  if (!std::isfinite(T) || T < 0) return a;
  // Example: T = 0.5 s, W = 0.012 s and dt = 1e-4 s give E = floor(4970.1) = 4970 and End =
  // floor(5090.1) = 5090.
  if (!FloorIndex((T - 0.25 * W) / dt + 0.1, a.E) || !FloorIndex((T + 0.75 * W) / dt + 0.1, a.End))
    return a;
  // Samples 0 and n - 1 lack a neighbour, so lo .. hi is 1 .. n - 2.
  a.lo = 1;
  a.hi = n - 2;
  a.from = std::max(a.E, a.lo);
  a.to = std::min(a.End, a.hi);
  a.ok = a.from <= a.to;
  return a;
}

// Running minimum and maximum; empty while lo > hi.
struct Range {
  double lo = kExtremeStart;
  double hi = -kExtremeStart;
  void Add(double x) {
    // Non-finite values are skipped, so one bad sample cannot stretch the axes.
    if (!std::isfinite(x)) return;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  bool Valid() const { return lo <= hi; }
  // Below and Above pad the span by 5 % on each side: lo = -2 and hi = 8 give -2.5 .. 8.5.
  double Below() const { return lo - 0.05 * (hi - lo); }
  double Above() const { return hi + 0.05 * (hi - lo); }
};

void Dot(Canvas& c, float x, float y, float r) {
  c.FillEllipse({x - r, y - r, x + r, y + r}, 1);
}

// One curve: lines between successive points, or ellipse outlines.
template <typename Point>
void Curve(Canvas& c, int64_t from, int64_t to, Point point) {
  // Line mode draws to - from segments and needs a second point; dot mode marks every sample, so a
  // one-sample window shows only as a dot.
  if (cfg.IVSpikeLinePlot) {
    for (int64_t k = from; k < to; ++k) {
      const PointF a = point(k), b = point(k + 1);
      c.DrawLine(a, b, 1);
    }
  } else {
    for (int64_t k = from; k <= to; ++k) {
      const PointF q = point(k);
      c.DrawEllipse({q.x - 2, q.y - 2, q.x + 2, q.y + 2}, 1);
    }
  }
}

struct Painter {
  Painter(Canvas& canvas, SizeF box) : c(canvas), size(box) {}
  Canvas& c;
  SizeF size;
  double W = 0;
  std::vector<AP> aps;   // index 1..n
  int n = 0;             // spikes drawn
  bool markers = false;  // regular spikes carry markers
  int sweep = 0;         // S, or R when there is no S

  // A zero kink time means the spike has no kink, and both marker loops then skip mark 2.
  float KinkTime(int i) const { return markers ? iv.IVSpKinkT[sweep][i] : 0.0f; }

  // Spike i's curve in its sweep colour and, on regular spikes, its header
  // samples as dots, drawn in the order given (kink only with a kink time).
  template <typename Point>
  void SpikeCurve(int i, const AP& a, Point point, std::span<const std::pair<int, Argb>> order) {
    // The colour depends only on the spike index and IVMaxSpikeCount, so spike i has the same
    // colour in every block.
    c.SetStrokeColor(SweepColor(i, iv.IVMaxSpikeCount));
    Curve(c, a.from, a.to, point);
    if (!markers) return;
    // Dots are drawn in the order given, so the last one lies on top where marks coincide.
    for (auto [m, colour] : order) {
      if (a.mark[m] < 0 || (m == 2 && KinkTime(i) == 0)) continue;
      c.SetFillColor(colour);
      const PointF d = point(a.mark[m]);
      Dot(c, d.x, d.y, 3);
    }
  }

  // Blocks 1 to 4: a quantity against time, each spike from the start of its window.
  void TimeBlock(Quantity q, const Range& y, int64_t xE, int64_t xEnd) {
    // An empty range means no finite value was collected, as when the range pass did not run; the
    // block is then left out.
    if (!y.Valid()) return;
    // The panel spans the window of the last spike passed, in absolute samples, but each spike is
    // drawn from its own E at the left margin. Because End - E depends only on W and the spacing,
    // apart from rounding, one scale fits every spike.
    SetPanelRange(size, kPanel, static_cast<double>(xE), static_cast<double>(xEnd), y.Below(),
                  y.Above());
    const PanelCoords& p = Panel(kPanel);
    // The axis is labelled in ms from -W/4 to 3W/4, so W = 0.006 s gives -1.5 .. 4.5.
    DrawAxes(c, kPanel, static_cast<float>(-250 * W), static_cast<float>(750 * W),
             static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
    for (int i = 1; i <= n; ++i) {
      const AP& a = aps[i];
      if (!a.ok) continue;
      auto point = [&](int64_t k) {
        return PointF{static_cast<float>(p.LeftMargin + p.XScale * static_cast<double>(k - a.E)),
                      YPx(p, a.value(q, k))};
      };
      // The kink dot is drawn last, so it stays visible over the threshold and peak dots.
      const std::pair<int, Argb> order[] = {
          {3, kAPPeakColor}, {1, kAPThresholdColor}, {2, kAPKinkColor}};
      SpikeCurve(i, a, point, order);
    }
  }

  // Blocks 5 to 8: a derivative against the potential.
  void PhaseBlock(Quantity q, const Range& x, const Range& y, bool peakMarker) {
    // x is the potential's range and y the derivative's, both from the range pass.
    if (!x.Valid() || !y.Valid()) return;
    SetPanelRange(size, kPanel, x.Below(), x.Above(), y.Below(), y.Above());
    const PanelCoords& p = Panel(kPanel);
    DrawAxes(c, kPanel, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
             static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
    for (int i = 1; i <= n; ++i) {
      const AP& a = aps[i];
      if (!a.ok) continue;
      auto point = [&](int64_t k) {
        return PointF{XPx(p, a.value(Quantity::V, k)), YPx(p, a.value(q, k))};
      };
      std::vector<std::pair<int, Argb>> order = {{1, kAPThresholdColor}};
      if (peakMarker) order.push_back({3, kAPPeakColor});
      order.push_back({2, kAPKinkColor});
      SpikeCurve(i, a, point, order);
    }
  }

  // Block 9: the phase slope against the record index, from two samples
  // before the threshold to two after the steepest upstroke.
  void PhaseSlopeBlock() {
    // The phase slope reads k - 2 .. k + 2, so its windows stay in first + 2 .. last - 2 rather
    // than lo .. hi.
    int64_t first = 0, last = -1;
    RecordExtent(first, last);
    struct Window {
      int64_t from = 0, to = -1;
    };
    // Indexed like aps; element 0 is unused.
    std::vector<Window> win(aps.size());
    Range x, y;
    // e0 is the upstroke of the first spike that has a threshold. It is the origin of the axis
    // labels only, and the x data stay record indices.
    int64_t e0 = -1;
    for (int i = 1; i <= n; ++i) {
      const AP& a = aps[i];
      if (!a.ok || a.mark[1] < 0) continue;
      if (e0 < 0) e0 = a.mark[0];
      // Example: threshold 480, upstroke 500, first 10 and last 3071 give the window 478 .. 502.
      win[i] = {std::max(a.mark[1] - 2, first + 2), std::min(a.mark[0] + 2, last - 2)};
      if (win[i].from > win[i].to) continue;
      x.Add(static_cast<double>(win[i].from));
      x.Add(static_cast<double>(win[i].to));
      // Only samples with a defined slope, a step of at least 0.05 mV, feed the y range.
      for (int64_t k = win[i].from; k <= win[i].to; ++k) {
        float ps = 0;
        if (APPhaseSlope(a.v, k, a.t, false, ps)) y.Add(ps);
      }
    }
    if (!x.Valid() || !y.Valid()) return;
    SetPanelRange(size, kPanel, x.Below(), x.Above(), y.Below(), y.Above());
    const PanelCoords& p = Panel(kPanel);
    // ms per record index, so (XMin - e0) * ms labels the axis in ms from the first upstroke: at
    // spacing 1e-5 s, index e0 + 100 reads 1 ms.
    const double ms = 1000.0 * RecordSpacing();
    DrawAxes(c, kPanel, static_cast<float>((p.XMin - e0) * ms),
             static_cast<float>((p.XMax - e0) * ms), static_cast<float>(p.YMin),
             static_cast<float>(p.YMax), false);
    for (int i = 1; i <= n; ++i) {
      const AP& a = aps[i];
      const Window& w = win[i];
      if (!a.ok || a.mark[1] < 0 || w.from > w.to) continue;
      c.SetStrokeColor(SweepColor(i, iv.IVMaxSpikeCount));
      float prev = 0;
      bool prevDefined = false;
      // A sample with an undefined slope breaks the line, because a segment joins only two
      // consecutive defined samples.
      for (int64_t k = w.from; k <= w.to; ++k) {
        float ps = 0;
        const bool defined = APPhaseSlope(a.v, k, a.t, false, ps);
        const PointF q{XPx(p, static_cast<double>(k)), YPx(p, ps)};
        if (cfg.IVSpikeLinePlot) {
          if (defined && prevDefined) {
            const PointF from{XPx(p, static_cast<double>(k - 1)), YPx(p, prev)};
            c.DrawLine(from, q, 1);
          }
        } else if (defined) {
          c.DrawEllipse({q.x - 2, q.y - 2, q.x + 2, q.y + 2}, 1);
        }
        prev = ps;
        prevDefined = defined;
      }
      const std::pair<int, Argb> order[] = {{1, kAPThresholdColor}, {2, kAPKinkColor}};
      for (auto [m, colour] : order) {
        const int64_t k = a.mark[m];
        // Marks are checked against the phase-slope bounds here, since the slope reads k ± 2.
        if (k < first + 2 || k > last - 2 || (m == 2 && KinkTime(i) == 0)) continue;
        float ps = 0;
        // anyStep = true draws a mark even where the step is below 0.05 mV and the curve has a
        // gap; only a non-finite slope drops it.
        if (!APPhaseSlope(a.v, k, a.t, true, ps)) continue;
        c.SetFillColor(colour);
        Dot(c, XPx(p, static_cast<double>(k)), YPx(p, ps), 3);
      }
    }
  }
};

// Picks S, or else R, builds one AP per spike, runs the blocks the flags select and captions the
// panel with the sweep number.
void PaintSpikes(Canvas& c, SizeF size) {
  const SpikeIVSweeps sw = FindSpikeIVSweeps();
  const int S = sw.spikeSweep, R = sw.reboundSweep;
  // When no sweep in view has spikes or rebound spikes, only the note is drawn.
  if (S == 0 && R == 0) {
    DrawSpikePanelNote(c, "No spike");
    return;
  }
  Painter pt(c, size);
  pt.W = SpikeIVWindowLength();
  // Only regular spikes carry header marks, so with R shown the marker loops are skipped.
  pt.markers = S != 0;
  pt.sweep = S != 0 ? S : R;
  const int count = S != 0 ? sw.spikeCount : sw.reboundCount;
  // count is at least 1 here, because FindSpikeIVSweeps sets a sweep only together with a positive
  // count.
  pt.n = cfg.IVSpikeFirstOnly ? std::min(count, 1) : count;
  // The range pass reads spike 1 and the last spike even when only the
  // first is drawn.
  pt.aps.resize(static_cast<size_t>(count) + 1);
  for (int i = 1; i <= count; ++i)
    pt.aps[i] = S != 0 ? RegularAP(S, i, pt.W) : ReboundAP(R, i, pt.W);

  Range rv, r1, r2;
  int64_t xE = 0, xEnd = -1;
  // In phase-slope mode the ranges stay empty, and any time or phase block called with them draws
  // nothing.
  if (!cfg.IVSpikePhaseSlope) {
    auto pass = [&](const AP& a) {
      if (!a.ok) return;
      for (int64_t k = a.from; k <= std::min(a.to, a.End - 1); ++k) {
        rv.Add(a.value(Quantity::V, k));
        r1.Add(a.value(Quantity::D1, k));
        r2.Add(a.value(Quantity::D2, k));
      }
      // xE and xEnd end as the window of the last spike passed: the last spike for S, spike 1 for
      // R.
      xE = a.E;
      xEnd = a.End;
    };
    pass(pt.aps[1]);
    // Rebound sweeps take the ranges from spike 1 alone; regular sweeps add the last spike, which
    // may be spike 1 again.
    if (S != 0) pass(pt.aps[count]);
  }
  // With VmAsX on, each derivative becomes a phase plot against the potential and the time plots
  // are hidden; the potential has no phase plot of its own.
  const bool asX = cfg.IVSpikeVmAsX != 0;
  // The nine blocks in order; the spikes are those of S, else the rebound
  // spikes of R, which carry no markers.
  if (cfg.IVSpikeVm && !asX) pt.TimeBlock(Quantity::V, rv, xE, xEnd);                 // 1, 2
  if (S != 0 && cfg.IVSpike1stDer && !asX) pt.TimeBlock(Quantity::D1, r1, xE, xEnd);  // 3
  if (S != 0 && cfg.IVSpike2ndDer && !asX) pt.TimeBlock(Quantity::D2, r2, xE, xEnd);  // 4
  // Phase blocks are drawn for rebound spikes too, while the derivative time blocks need S.
  if (cfg.IVSpike1stDer && asX) pt.PhaseBlock(Quantity::D1, rv, r1, true);            // 5, 6
  if (cfg.IVSpike2ndDer && asX) pt.PhaseBlock(Quantity::D2, rv, r2, false);           // 7, 8
  if (S != 0 && cfg.IVSpikePhaseSlope) pt.PhaseSlopeBlock();                          // 9
  const std::string caption = "Step: " + TrimLeadingBlanks(std::to_string(pt.sweep));
  DrawPanelCaption(c, kPanel, caption, kAPCaptionColor, false, true);
}

}  // namespace

// Example: v[k + 1] - v[k - 1] = 2 mV at t = 1e-5 s gives 2 / 0.02 = 100 mV/ms.
float APFirstDerivative(const float* v, int64_t k, float t) {
  return static_cast<float>((static_cast<double>(v[k + 1]) - v[k - 1]) /
                            (2000.0 * static_cast<double>(t)));
}

// Example: v = -60, -58, -55 at t = 1e-5 s gives 1 mV / 1e-4 = 10,000 mV/ms^2.
float APSecondDerivative(const float* v, int64_t k, float t) {
  const double tt = static_cast<double>(t);
  return static_cast<float>((static_cast<double>(v[k + 1]) - 2.0 * v[k] + v[k - 1]) /
                            (1e6 * tt * tt));
}

bool APPhaseSlope(const float* v, int64_t k, float t, bool anyStep, float& ps) {
  const double step = static_cast<double>(v[k + 1]) - v[k - 1];
  // The test is negated, so a NaN step also fails it.
  if (!anyStep && !(std::fabs(step) >= 0.05)) return false;
  // Reads v[k - 2] and v[k + 2], so k needs two samples of margin on each side. Example: a second
  // difference of 0.4 mV with a 2 mV step at t = 1e-5 s gives 0.4 / 0.04 = 10 per ms.
  const double x = (static_cast<double>(v[k + 2]) - 2.0 * v[k] + v[k - 2]) / (2000.0 * t * step);
  // With anyStep, a zero step makes x infinite or NaN, and it is rejected here.
  if (!std::isfinite(x)) return false;
  ps = static_cast<float>(x);
  // A finite double can still overflow the float, hence the second check.
  return std::isfinite(ps);
}

namespace {

// The first sweep of first .. last with a nonzero count; sweep and count are
// set only when that count, as a whole number, is positive.
void FirstCountedSweep(const IVSweepArray& counts, int first, int last, int& sweep, int& count) {
  // The search stops at the first nonzero count even when it rounds to nothing. A count of 0.85
  // gives floor(0.95) = 0 and leaves sweep and count as they were, and so does NaN, which compares
  // unequal to 0.
  for (int s = first; s <= last; ++s)
    if (counts[s] != 0) {
      if (CountOf(counts[s]) > 0) {
        sweep = s;
        count = CountOf(counts[s]);
      }
      return;
    }
}

}  // namespace

double SpikeIVWindowLength() {
  const float hw = iv.IVParams.SpHW;
  // NaN fails both comparisons and gets 0.012 s, as do 0 and 1 exactly.
  return (hw > 0 && hw < 1) ? 0.006 : 0.012;
}

SpikeIVSweeps FindSpikeIVSweeps() {
  SpikeIVSweeps r;
  // Cleared first, so an out-of-range selection and the multi-sweep view both leave Export APs
  // disabled.
  spikeiv.ExportAPsEnabled = 0;
  const int limit = SweepLimit();
  const int sel = view.SelectedSweep;
  // In the single-sweep view only the selected sweep counts, and S and R may both be set to it.
  if (view.SingleSweepView && sel > 0) {
    if (sel > limit) return r;
    // The raw > 0 test and CountOf must both pass: 0.05 is positive but counts as 0.
    if (iv.IVSpCount[sel] > 0 && CountOf(iv.IVSpCount[sel]) > 0) {
      r.spikeSweep = sel;
      r.spikeCount = CountOf(iv.IVSpCount[sel]);
    }
    if (iv.IVReboundSpCount[sel] > 0 && CountOf(iv.IVReboundSpCount[sel]) > 0) {
      r.reboundSweep = sel;
      r.reboundCount = CountOf(iv.IVReboundSpCount[sel]);
    }
    spikeiv.ExportAPsEnabled = r.spikeSweep != 0 || r.reboundSweep != 0;
    return r;
  }
  // Otherwise the visible sweeps, cut to 1..limit, are searched for S and R independently, so the
  // two may be different sweeps.
  const int first = std::max(view.FirstVisibleItem, 1);
  const int last = std::min(view.LastVisibleItem, limit);
  FirstCountedSweep(iv.IVSpCount, first, last, r.spikeSweep, r.spikeCount);
  FirstCountedSweep(iv.IVReboundSpCount, first, last, r.reboundSweep, r.reboundCount);
  return r;
}

void PaintSpikeIV(Bitmap& bitmap, Canvas& box, int width, int height) {
  // Leaves bitmap and box untouched while no recording is loaded.
  if (!rec.DataLoaded) return;
  const RectF all{0, 0, static_cast<float>(width), static_cast<float>(height)};
  bitmap.SetSize(width, height);
  Canvas& c = bitmap.GetCanvas();
  // The whole panel is cleared and redrawn on every call; nothing is kept between paints.
  c.Clear(Panel(kPanel).BackColor);
  PaintSpikes(c, {static_cast<float>(width), static_cast<float>(height)});
  box.DrawBitmap(bitmap, all, all, 1);
}

bool SpikeMenuChecked(SpikeMenuItem item) {
  switch (item) {
    case SpikeMenuItem::DrawVm:
      return cfg.IVSpikeVm;
    case SpikeMenuItem::FirstDer:
      return cfg.IVSpike1stDer;
    case SpikeMenuItem::SecondDer:
      return cfg.IVSpike2ndDer;
    case SpikeMenuItem::VmAsX:
      return cfg.IVSpikeVmAsX;
    case SpikeMenuItem::PhaseSlope:
      return cfg.IVSpikePhaseSlope;
    case SpikeMenuItem::LinePlot:
      return cfg.IVSpikeLinePlot;
    case SpikeMenuItem::FirstOnly:
      return cfg.IVSpikeFirstOnly;
    case SpikeMenuItem::Show20Traces:
      return cfg.Show20Evs;
    case SpikeMenuItem::AverageEpsc:
      return cfg.AverageEvs;
    case SpikeMenuItem::ExportAPs:
    case SpikeMenuItem::AnimateAPs:
      // The two commands never show a check mark.
      return false;
  }
  return false;
}

void m_ivdraw1stClick(SpikeMenuHost& host, SpikeMenuItem item) {
  using I = SpikeMenuItem;
  auto only = [](uint8_t vm, uint8_t d1, uint8_t d2, uint8_t ps) {
    cfg.IVSpikeVm = vm;
    cfg.IVSpike1stDer = d1;
    cfg.IVSpike2ndDer = d2;
    cfg.IVSpikePhaseSlope = ps;
  };
  // Any nonzero flag counts as on, and inverting it writes 0 or 1.
  auto invert = [](uint8_t& flag) { flag = flag ? 0 : 1; };
  switch (item) {
    case I::DrawVm:
      only(1, 0, 0, 0);
      // Drawing the potential also leaves phase mode, because with VmAsX on no block plots the
      // potential.
      cfg.IVSpikeVmAsX = 0;
      break;
    case I::FirstDer:
      only(0, 1, 0, 0);
      break;
    case I::SecondDer:
      only(0, 0, 1, 0);
      break;
    case I::PhaseSlope:
      only(0, 0, 0, 1);
      break;
    case I::VmAsX:
      if (!cfg.IVSpikeVm) invert(cfg.IVSpikeVmAsX);
      break;
    case I::FirstOnly:
      invert(cfg.IVSpikeFirstOnly);
      break;
    case I::LinePlot:
      invert(cfg.IVSpikeLinePlot);
      break;
    case I::ExportAPs:
      if (view.SingleSweepView) {
        const int s = view.SelectedSweep;
        // The count is CountOf of the raw IVSpCount, so it can be 0 for a sweep without spikes.
        if (s >= 1 && s <= SweepLimit()) host.ExportAPs(s, CountOf(iv.IVSpCount[s]));
      }
      break;
    case I::AnimateAPs:
      if (rec.DataLoaded && host.AnimationReady()) host.AnimateAPs();
      break;
    case I::Show20Traces:
      invert(cfg.Show20Evs);
      break;
    case I::AverageEpsc:
      invert(cfg.AverageEvs);
      break;
  }
  if (rec.DataLoaded) host.RepaintSpikePanel();
}

}  // namespace ovn

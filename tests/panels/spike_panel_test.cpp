#include "panels/spike_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "analysis/vc/vc_store.h"
#include "drawing/notes.h"
#include "panels_fixture.h"
#include "readers/protocol/episodes.h"

namespace ovn::paneltest {
namespace {

// Minis of a known shape: a linear rise over 20 samples from the onset to
// the peak, then exp(-t / 30 samples); event i has amplitude 10 + i mod 7 pA
// (inward: the current falls), baseline 3 sin(i) pA, its peak every 400
// samples from sample 300. At 0.1 ms per sample the default window is
// 3 x 2 ms = 60 samples before and 15 ms = 150 samples after the peak, so
// windows never overlap and the normalised shape is exactly -1 at the peak.
double Shape(int64_t o) {
  if (o < -20) return 0;
  if (o <= 0) return (o + 20) / 20.0;
  return std::exp(-o / 30.0);
}

class SpikePanelTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    SetDefaultColors();
  }
  void Minis(int n, int64_t firstPeak = 300, int spacing = 400, double dt = 1e-4) {
    Recording(2, 10, dt);
    const int64_t length = firstPeak + static_cast<int64_t>(n) * spacing + 300;
    minis_.assign(length, 0.0f);
    for (int i = 0; i < n; ++i) {
      const int64_t peak = firstPeak + static_cast<int64_t>(i) * spacing;
      const double amp = 10 + i % 7, base = 3 * std::sin(i);
      for (int64_t j = std::max<int64_t>(0, peak - spacing / 2);
           j < std::min<int64_t>(length, peak + spacing / 2); ++j)
        minis_[j] = static_cast<float>(base - amp * Shape(j - peak));
      ev.EventPeakPos[i] = static_cast<int32_t>(peak);
      ev.EventPeakLevel[i] = minis_[peak];
      ev.EventRefPos[i] = static_cast<int32_t>(peak - 20);
      ev.EventRefLevel[i] = static_cast<float>(base);
      ev.EventEndPos[i] = static_cast<int32_t>(peak + 90);
      ev.EventEndLevel[i] = minis_[peak + 90];
      ev.MepscAmp[i] = static_cast<float>(amp);
    }
    rec.ImWork = rec.ImTrace = minis_.data();
    rec.TraceLength = static_cast<int32_t>(length);
    mepsc.MepscEventCount = n;
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = n - 1;
    view.ZoomYMin = -20;
    view.ZoomYMax = 5;
  }
  // A 246 x 229 box: a plot area of 200 x 200 px from (36, 8).
  void Paint() {
    bitmap_.Recording().calls.clear();
    box_.calls.clear();
    PaintSpikePanel(bitmap_, box_, 246, 229);
  }
  std::vector<CanvasCall> Dots(Argb colour) {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillEllipse))
      if (c.state.fillColor == colour) out.push_back(c);
    return out;
  }
  std::vector<CanvasCall> Lines(Argb colour) {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
      if (c.state.strokeColor == colour && c.state.strokeWidth == Panel(kSpikePanel).TraceThickness)
        out.push_back(c);
    return out;
  }
  bool Noted(const std::string& text) {
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillText))
      if (c.text == text) return true;
    return false;
  }
  static PointF Centre(const CanvasCall& c) {
    return {(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
  }
  std::vector<float> minis_;
  RecordingBitmap bitmap_{10, 10};
  RecordingCanvas box_{246, 229};
};

TEST_F(SpikePanelTest, FrameSizesClearsAndCopiesOnlyWithAPainter) {
  Minis(3);
  Panel(kSpikePanel).BackColor = 0xFFFFFFF0;
  Paint();
  ASSERT_FALSE(bitmap_.Recording().calls.empty());
  EXPECT_EQ(bitmap_.Recording().calls.front().kind, CallKind::Clear);
  EXPECT_EQ(bitmap_.Recording().calls.front().clearColor, 0xFFFFFFF0u);
  EXPECT_EQ(bitmap_.Width(), 246);
  EXPECT_EQ(bitmap_.Height(), 229);
  ASSERT_EQ(box_.calls.size(), 1u);
  EXPECT_EQ(box_.calls[0].kind, CallKind::DrawBitmap);
  EXPECT_EQ(box_.calls[0].rect, (RectF{0, 0, 246, 229}));
  EXPECT_EQ(box_.calls[0].source, (RectF{0, 0, 246, 229}));
  // Nothing while no recording is loaded, and nothing for an unknown task.
  for (int task : {2, 0, 6}) {
    cfg.CurrentTask = static_cast<uint8_t>(task);
    rec.DataLoaded = task != 2;
    Paint();
    EXPECT_TRUE(bitmap_.Recording().calls.empty()) << task;
    EXPECT_TRUE(box_.calls.empty()) << task;
  }
}

TEST_F(SpikePanelTest, OverlayDrawsTheFirstEventOrUpToTwenty) {
  struct Case {
    int events;
    uint8_t show20;
    size_t drawn;
  } cases[] = {{800, 1, 20}, {800, 0, 1}, {3, 1, 3}, {3, 0, 1}};
  for (const Case& k : cases) {
    Minis(k.events);
    cfg.Show20Evs = k.show20;
    Paint();
    EXPECT_EQ(Dots(kSpikePeakDotColor).size(), k.drawn) << k.events << " " << int(k.show20);
    EXPECT_EQ(Dots(kSpikeOnsetDotColor).size(), k.drawn);
    EXPECT_EQ(Dots(kSpikeEndDotColor).size(), k.drawn);
    // Each window: 211 samples, the last one ending the segment before it.
    EXPECT_EQ(Lines(cfg.TraceColorMEPSC).size(), 209 * k.drawn);
  }
}

TEST_F(SpikePanelTest, OverlayGeometryFollowsTheZoomRangeAndThePeak) {
  Minis(2);
  view.ZoomFirstItem = view.ZoomLastItem = 1;
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p.XMin, -60);
  EXPECT_DOUBLE_EQ(p.XMax, 150);
  EXPECT_DOUBLE_EQ(p.YMin, -20);
  EXPECT_DOUBLE_EQ(p.YMax, 5);
  const auto peaks = Dots(kSpikePeakDotColor);
  ASSERT_EQ(peaks.size(), 1u);
  // The peak 60 samples right of the left edge, at the level of event 1.
  const float px = 36 + 60 * 200.0f / 210, py = 8 + (5 - ev.EventPeakLevel[1]) * 8;
  EXPECT_NEAR(Centre(peaks[0]).x, px, 1e-3);
  EXPECT_NEAR(Centre(peaks[0]).y, py, 1e-3);
  EXPECT_FLOAT_EQ(peaks[0].rect.Width(), 2 * kEventDotRadius);
  const auto onset = Dots(kSpikeOnsetDotColor);
  ASSERT_EQ(onset.size(), 1u);
  EXPECT_NEAR(Centre(onset[0]).x, 36 + 40 * 200.0f / 210, 1e-3);
  // The trace starts at the left edge and passes through the peak dot.
  const auto lines = Lines(cfg.TraceColorMEPSC);
  ASSERT_EQ(lines.size(), 209u);
  EXPECT_FLOAT_EQ(lines[0].a.x, 36);
  EXPECT_NEAR(lines[60].a.x, px, 1e-3);
  EXPECT_NEAR(lines[60].a.y, py, 1e-3);
  EXPECT_FLOAT_EQ(lines[0].state.strokeWidth, p.TraceThickness);
}

TEST_F(SpikePanelTest, EventWithoutEndPointShowsOnsetAndPeakOnly) {
  Minis(2);
  ev.EventEndPos[0] = -1;
  cfg.Show20Evs = 0;
  Paint();
  EXPECT_EQ(Dots(kSpikeOnsetDotColor).size(), 1u);
  EXPECT_EQ(Dots(kSpikePeakDotColor).size(), 1u);
  EXPECT_TRUE(Dots(kSpikeEndDotColor).empty());
}

TEST_F(SpikePanelTest, NoEventInTheZoomWindow) {
  struct Case {
    int32_t first, last;
    int count;
  } cases[] = {{5, 4, 10}, {0, -1, 10}, {10, 20, 10}, {0, 5, 0}, {-8, -3, 10}};
  for (uint8_t average : {0, 1})
    for (const Case& k : cases) {
      Minis(10);
      cfg.AverageEvs = average;
      mepsc.MepscEventCount = k.count;
      view.ZoomFirstItem = k.first;
      view.ZoomLastItem = k.last;
      Paint();
      EXPECT_TRUE(Noted("No event")) << k.first << ".." << k.last;
      EXPECT_EQ(bitmap_.Recording().Count(CallKind::Line), 0u);
    }
  // Item numbers past the events are cut to the events there are.
  Minis(10);
  cfg.AverageEvs = 0;
  view.ZoomFirstItem = -5;
  view.ZoomLastItem = 1'000'000;
  Paint();
  EXPECT_FALSE(Noted("No event"));
  EXPECT_EQ(Dots(kSpikePeakDotColor).size(), 10u);
}

TEST_F(SpikePanelTest, PeaksOutsideTheTraceAreLeftOut) {
  Minis(4);
  ev.EventPeakPos[1] = rec.TraceLength + 50;
  ev.EventPeakPos[2] = -400;
  Paint();
  EXPECT_EQ(Dots(kSpikePeakDotColor).size(), 2u);
  auto a = std::make_unique<EventAverage>();
  AverageMepscEvents(ZoomItems(4), -60, 150, *a);
  EXPECT_EQ(a->events, 2);
}

TEST_F(SpikePanelTest, AverageOfInwardMinisReachesMinusOneAtThePeak) {
  Minis(40);
  cfg.AverageEvs = 1;
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p.YMin, -1.05);
  EXPECT_DOUBLE_EQ(p.YMax, 0.5);
  auto a = std::make_unique<EventAverage>();
  AverageMepscEvents(ZoomItems(40), -60, 150, *a);
  EXPECT_EQ(a->events, 40);
  EXPECT_EQ(a->length, 211);
  for (int k = 0; k < a->length; ++k) {
    EXPECT_NEAR(a->mean[k], -Shape(k - 60), 1e-5) << k;
    EXPECT_NEAR(a->sd[k], 0, 1e-5) << k;
    EXPECT_EQ(a->count[k], 40);
  }
  // Mean in black over the grey band; the peak vertex at y(-1).
  const auto mean = Lines(kAverageMeanColor);
  ASSERT_EQ(mean.size(), 209u);
  EXPECT_FLOAT_EQ(mean[0].a.x, 36);
  EXPECT_NEAR(mean[60].a.y, 8 + 200 * (0.5 + 1) / 1.55, 1e-3);
  EXPECT_EQ(Lines(kAverageBandColor).size(), 2 * 209u);
  EXPECT_TRUE(Dots(kSpikePeakDotColor).empty());
  // Outward currents: the range turns over.
  cfg.MOutwardCurr = 1;
  Paint();
  EXPECT_DOUBLE_EQ(p.YMin, -0.5);
  EXPECT_DOUBLE_EQ(p.YMax, 1.05);
}

TEST_F(SpikePanelTest, AverageUsesTheFirstFiveHundredEvents) {
  Minis(800);
  // Events past the first 500 would pull the peak to -2.
  for (int i = 500; i < 800; ++i) ev.MepscAmp[i] /= 2;
  auto a = std::make_unique<EventAverage>();
  AverageMepscEvents(ZoomItems(800), -60, 150, *a);
  EXPECT_EQ(a->events, 500);
  EXPECT_EQ(a->count[60], 500);
  EXPECT_NEAR(a->mean[60], -1, 1e-5);
  // The same from event 100 on takes events 100..599.
  view.ZoomFirstItem = 100;
  AverageMepscEvents(ZoomItems(800), -60, 150, *a);
  EXPECT_EQ(a->events, 500);
  EXPECT_NEAR(a->mean[60], -(400 * 1.0 + 100 * 2.0) / 500, 1e-4);
}

TEST_F(SpikePanelTest, AverageOfScaledAndZeroAmplitudeEvents) {
  struct Case {
    int events;
    float secondAmp;  // amplitude of event 1
    double peakMean;
    bool band;
  } cases[] = {
      {1, 0, -1, false},     // one event: the mean alone
      {2, 0, -0.5, true},    // a zero amplitude adds zeros
      {2, 11, -1, true},     // the true amplitude: both exactly -1
      {2, 5.5f, -1.5, true}  // half the amplitude doubles the normalised event
  };
  for (const Case& k : cases) {
    Minis(k.events);
    if (k.events > 1) ev.MepscAmp[1] = k.secondAmp;
    cfg.AverageEvs = 1;
    Paint();
    auto a = std::make_unique<EventAverage>();
    AverageMepscEvents(ZoomItems(k.events), -60, 150, *a);
    EXPECT_NEAR(a->mean[60], k.peakMean, 1e-5) << k.secondAmp;
    EXPECT_EQ(Lines(kAverageMeanColor).size(), 209u);
    EXPECT_EQ(!Lines(kAverageBandColor).empty(), k.band) << k.events << " " << k.secondAmp;
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line)) {
      EXPECT_TRUE(std::isfinite(c.a.y) && std::isfinite(c.b.y));
    }
  }
}

// Averaged, the cut windows stay aligned on their peaks; drawn, every
// window starts at the left edge, so the one cut at sample 0 stands 50
// samples left of the others, and the one cut at the end stays aligned.
TEST_F(SpikePanelTest, WindowsCutAtTheTraceEdgesInTheAverageAndDrawn) {
  // Event 0 peaks 10 samples into the trace, the last one 40 samples before
  // its end: 50 and 110 samples of their windows are missing.
  Minis(5, 10);
  rec.TraceLength = ev.EventPeakPos[4] + 41;
  auto a = std::make_unique<EventAverage>();
  AverageMepscEvents(ZoomItems(5), -60, 150, *a);
  EXPECT_EQ(a->events, 5);
  EXPECT_EQ(a->count[0], 4);
  EXPECT_EQ(a->count[50], 5);
  EXPECT_EQ(a->count[60 + 40], 5);
  EXPECT_EQ(a->count[60 + 41], 4);
  for (int k : {0, 49, 50, 60, 100, 101, 210}) EXPECT_NEAR(a->mean[k], -Shape(k - 60), 1e-5) << k;
  cfg.Show20Evs = 1;
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  const auto dots = Dots(kSpikePeakDotColor);
  ASSERT_EQ(dots.size(), 5u);
  float left = 1e9f;
  for (const CanvasCall& c : Lines(cfg.TraceColorMEPSC)) left = std::min(left, c.a.x);
  EXPECT_FLOAT_EQ(left, p.LeftMargin);
  // Each event's peak sample: where a segment starts at its peak level.
  auto peakX = [&](const CanvasCall& dot) {
    std::set<float> xs;
    for (const CanvasCall& c : Lines(cfg.TraceColorMEPSC))
      if (std::fabs(c.a.y - Centre(dot).y) < 1e-3f) xs.insert(c.a.x);
    return xs;
  };
  const std::set<float> first = peakX(dots[0]), last = peakX(dots[4]);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(*first.begin(), Centre(dots[0]).x - 50 * p.XScale, 1e-3);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NEAR(*last.begin(), Centre(dots[4]).x, 1e-3);
}

TEST_F(SpikePanelTest, AveragingWindowIsLimitedTo4096Samples) {
  // 100 kHz, 2 ms rise and 40 ms decay: 600 + 4,000 + 1 samples.
  Minis(3, 5'000, 10'000, 1e-5);
  cfg.MMaxDecayTime = 40;
  auto a = std::make_unique<EventAverage>();
  AverageMepscEvents(ZoomItems(3), -600, 4'000, *a);
  EXPECT_EQ(a->length, kAverageSamples);
  EXPECT_NEAR(a->mean[600], -1, 1e-5);
  cfg.AverageEvs = 1;
  Paint();
  EXPECT_EQ(Lines(kAverageMeanColor).size(), static_cast<size_t>(kAverageSamples - 2));
}

TEST_F(SpikePanelTest, WindowsFarLongerThanTheTraceStayInsideIt) {
  for (uint8_t average : {0, 1}) {
    Minis(2);
    cfg.AverageEvs = average;
    cfg.MMaxDecayTime = 1e30f;
    cfg.MMaxRiseTime = 1e30f;
    Paint();
    EXPECT_FALSE(Lines(average ? kAverageMeanColor : cfg.TraceColorMEPSC).empty());
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::Line))
      ASSERT_TRUE(std::isfinite(c.a.x) && std::isfinite(c.b.y));
  }
}

// Voltage-clamp steps of 100 ms with 10 ms before and 30 ms after at 0.1 ms:
// windows of 1,400 samples, step s at -100 + 20 s mV, its leak pulse at
// -80 - s mV.
class SpikePanelVCTest : public SpikePanelTest {
 protected:
  void Steps(int n, double duration = 0.1) {
    Recording(4, 100, 1e-4);
    markers = StimMarkerState{};
    vc.VCSameStepLevel = vc.VCLeakAvgAllowed = 0;
    markers.MaxMarkerDuration = static_cast<float>(duration);
    markers.MarkerPre = 0.01f;
    markers.MarkerPost = 0.03f;
    markers.MarkerWindow = markers.MarkerPre + markers.MaxMarkerDuration + markers.MarkerPost;
    markers.Level4Count = markers.Level3Count = n;
    const int32_t w = VCWindowSamples();
    for (int s = 1; s <= n; ++s) {
      markers.VCStepValid[s] = 1;
      std::fill_n(EventWindowData(1, s), w, static_cast<float>(-100 + 20 * s));
      std::fill_n(EventWindowData(3, s), w, static_cast<float>(-80 - s));
    }
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = n;
    view.SingleVCSweepView = 0;
  }
  // Levels (mV) of the drawn windows of one colour, from their y.
  std::set<int> Levels(Argb colour) {
    std::set<int> out;
    for (const CanvasCall& c : Lines(colour))
      out.insert(static_cast<int>(std::lround(75 - (c.a.y - 8) / 200.0 * 200)));
    return out;
  }
};

TEST_F(SpikePanelVCTest, RangeAndAxesOfTheStepWindow) {
  Steps(3);
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p.XMin, 0);
  EXPECT_DOUBLE_EQ(p.XMax, 1'399);
  EXPECT_DOUBLE_EQ(p.YMin, -125);
  EXPECT_DOUBLE_EQ(p.YMax, 75);
  // x labelled in s from the step onset: "0" under sample 100.
  bool zero = false;
  for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillText))
    zero |= c.text == "0" && std::fabs((c.rect.left + c.rect.right) / 2 - XPx(p, 100)) < 1;
  EXPECT_TRUE(zero);
}

TEST_F(SpikePanelVCTest, StepAndLeakCommandsByView) {
  struct Case {
    const char* name;
    uint8_t single, sameLevel, leakAvg;
    int32_t selected, firstVisible, lastVisible;
    std::set<int> green, black;
  } cases[] = {
      {"all steps", 0, 0, 0, 0, 1, 3, {-80, -60, -40}, {-81, -82, -83}},
      {"single step", 1, 0, 0, 2, 1, 3, {-60}, {-81, -82, -83}},
      {"single step, one leak level", 1, 0, 1, 2, 1, 3, {-60}, {-81}},
      {"same step level", 0, 1, 0, 0, 1, 3, {-80}, {-81, -82, -83}},
      {"visible 2..3", 0, 0, 0, 0, 2, 3, {-60, -40}, {-82, -83}},
      {"visible past the steps", 0, 0, 0, 0, -5, 400, {-80, -60, -40}, {-81, -82, -83}},
      {"selected past the steps", 1, 0, 0, 9, 1, 3, {}, {-81, -82, -83}},
  };
  for (const Case& k : cases) {
    Steps(3);
    view.SingleVCSweepView = k.single;
    view.SelectedVCSweep = k.selected;
    view.FirstVisibleItem = k.firstVisible;
    view.LastVisibleItem = k.lastVisible;
    vc.VCSameStepLevel = k.sameLevel;
    vc.VCLeakAvgAllowed = k.leakAvg;
    Paint();
    EXPECT_EQ(Levels(kVCStepCommandColor), k.green) << k.name;
    EXPECT_EQ(Levels(kVCLeakCommandColor), k.black) << k.name;
  }
  // Steps without valid windows are not drawn; leak pulses past the paired
  // ones have no window.
  Steps(3);
  markers.VCStepValid[2] = 0;
  markers.Level3Count = 2;
  Paint();
  EXPECT_EQ(Levels(kVCStepCommandColor), (std::set<int>{-80, -40}));
  EXPECT_EQ(Levels(kVCLeakCommandColor), (std::set<int>{-81}));
}

TEST_F(SpikePanelVCTest, WindowsLongerThanTheStoreAreCut) {
  // 5 s steps at 0.1 ms: 50,400 samples asked, 32,768 stored.
  Steps(2, 5.0);
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  EXPECT_DOUBLE_EQ(p.XMax, 50'399);
  float right = 0;
  for (const CanvasCall& c : Lines(kVCStepCommandColor)) right = std::max({right, c.a.x, c.b.x});
  EXPECT_GT(right, XPx(p, 32'700));
  EXPECT_LT(right, XPx(p, 32'800));
}

class SpikePanelMEATest : public SpikePanelTest {
 protected:
  // Spikes every 200 samples from sample 100 at 0.05 ms: windows of 30
  // samples before and 50 after; each spike a triangle 10 samples wide.
  void Spikes(int n, int64_t length = 0) {
    Recording(5, 100, 5e-5);
    float* t = TraceSlot(1, 0);
    rec.TraceLength = static_cast<int32_t>(length ? length : 100 + 200 * n + 100);
    std::fill_n(t, rec.TraceLength, 0.0f);
    for (int i = 0; i < n; ++i) {
      const int32_t peak = 100 + 200 * i;
      for (int o = -5; o <= 5; ++o)
        if (peak + o < rec.TraceLength) t[peak + o] = -(5 - std::abs(o)) * 10.0f;
      ev.EventPeakPos[i] = peak;
      ev.EventPeakLevel[i] = -50;
    }
    ev.MEASpikeCount = n;
    view.ZoomFirstItem = 0;
    view.ZoomLastItem = n - 1;
    view.ZoomYMin = -60;
    view.ZoomYMax = 20;
  }
};

TEST_F(SpikePanelMEATest, FirstSpikeOrUpToTwenty) {
  struct Case {
    int spikes;
    uint8_t show20;
    size_t drawn;
  } cases[] = {{50, 1, 20}, {50, 0, 1}, {4, 1, 4}};
  for (const Case& k : cases) {
    Spikes(k.spikes);
    cfg.Show20Evs = k.show20;
    Paint();
    const PanelCoords& p = Panel(kSpikePanel);
    EXPECT_DOUBLE_EQ(p.XMin, -30);
    EXPECT_DOUBLE_EQ(p.XMax, 50);
    EXPECT_DOUBLE_EQ(p.YMin, -60);
    const auto dots = Dots(kSpikePeakDotColor);
    ASSERT_EQ(dots.size(), k.drawn);
    EXPECT_NEAR(Centre(dots[0]).x, XPx(p, 0), 1e-3);
    EXPECT_NEAR(Centre(dots[0]).y, YPx(p, -50), 1e-3);
    EXPECT_EQ(Lines(kMEAWaveformColor).size(), 79 * k.drawn);
  }
}

TEST_F(SpikePanelMEATest, NoEventAndItemsOutsideTheStore) {
  Spikes(5);
  ev.MEASpikeCount = 0;
  Paint();
  EXPECT_TRUE(Noted("No event"));
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::Line), 0u);
  Spikes(5);
  view.ZoomFirstItem = 3;
  view.ZoomLastItem = 2;
  Paint();
  EXPECT_TRUE(Noted("No event"));
  // A spike count above the store's capacity and a peak past the trace.
  Spikes(5);
  ev.MEASpikeCount = int64_t{1} << 40;
  view.ZoomLastItem = 4;
  ev.EventPeakPos[4] = rec.TraceLength;
  Paint();
  EXPECT_EQ(Dots(kSpikePeakDotColor).size(), 4u);
}

}  // namespace
}  // namespace ovn::paneltest

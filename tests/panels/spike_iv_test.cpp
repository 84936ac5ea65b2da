#include "panels/spike_iv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/iv/iv_store.h"
#include "drawing/notes.h"
#include "panels_fixture.h"
#include "support/iv_synth.h"

namespace ovn::paneltest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Action potentials as raised cosines of 20 samples in their waveform
// records at 0.1 ms: V = -60 + A/2 (1 - cos(2 pi (j - 105) / 20)) for
// elements 105 .. 125, so the steepest upstroke lies at element 110, the
// peak A - 60 at 115; the headers name threshold 105 and kink 107.
// The panel is a 546 x 229 box: plot area 500 x 200 px from (36, 8).
class SpikeIVTest : public PaintedPanelTest {
 protected:
  void SetUp() override {
    PaintedPanelTest::SetUp();
    ResetIVStore();
    spikeiv = SpikeIVState{};
    p_ = {.dt = 1e-4, .pre = 0.05, .step = 0.2, .post = 0.1, .sweeps = 4};
    ivtest::NewRecording(p_);
    for (int k = 1; k <= p_.sweeps; ++k)
      ivtest::WriteSweepSamples(
          p_, k, 0, 0, [](double) { return -70.0; }, kNaN);
    cfg.CurrentTask = 1;
    rec.DataLoaded = 1;
    view.FirstVisibleItem = 1;
    view.LastVisibleItem = p_.sweeps;
    const IVCutout g = IVCutoutGeometry();
    last_ = kIVCutoutHead + g.count - 1;
  }
  // Spike i of sweep s with amplitude a; every element past the filled part
  // of the record is NaN, so any read there shows in the coordinates.
  void Spike(int s, int i, float a, float kinkT = 0.01f) {
    float* w = IVSpikeWaveform(s, i);
    ASSERT_NE(w, nullptr);
    for (int j = 0; j < kIVWaveformLength; ++j) w[j] = j <= last_ ? -60.0f : kNaN;
    for (int j = 105; j <= 125; ++j)
      w[j] = static_cast<float>(-60 + a / 2 * (1 - std::cos(2 * ivtest::kPi * (j - 105) / 20)));
    w[0] = 110;
    w[1] = 105;
    w[2] = 107;
    w[3] = 115;
    iv.IVSpKinkT[s][i] = kinkT;
    iv.IVSpCount[s] = static_cast<float>(std::max(i, static_cast<int>(iv.IVSpCount[s] + 0.1f)));
    iv.IVMaxSpikeCount = std::max(iv.IVMaxSpikeCount, i);
  }
  void Paint() { PaintWith(PaintSpikeIV); }
  const std::vector<CanvasCall>& Calls() { return bitmap_.Recording().calls; }
  std::vector<CanvasCall> Dots(Argb colour) {
    return PaintedPanelTest::Calls(CallKind::FillEllipse, colour);
  }
  // Lines in the stroke colour of spike i.
  std::vector<CanvasCall> Curve(int i) {
    return PaintedPanelTest::Calls(CallKind::Line, SweepColor(i, iv.IVMaxSpikeCount));
  }
  bool HasText(const std::string& t) {
    for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillText))
      if (c.text == t) return true;
    return false;
  }
  // No coordinate of any call is NaN or infinite.
  bool AllFinite() {
    for (const CanvasCall& c : Calls())
      for (float v :
           {c.a.x, c.a.y, c.b.x, c.b.y, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom})
        if (!std::isfinite(v)) return false;
    return true;
  }
  static PointF Centre(const CanvasCall& c) {
    return {(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
  }
  ivtest::Protocol p_;
  int64_t last_ = 0;
};

// ---- the handler ----------------------------------------------------------

struct MenuHost : SpikeMenuHost {
  void ExportAPs(int sweep, int count) override { exports.push_back({sweep, count}); }
  bool AnimationReady() override { return ready; }
  void AnimateAPs() override { ++animations; }
  void RepaintSpikePanel() override { ++repaints; }
  std::vector<std::pair<int, int>> exports;
  bool ready = false;
  int animations = 0, repaints = 0;
};

// Flags in the order Vm, 1st, 2nd, VmAsX, PhaseSlope, LinePlot, FirstOnly,
// Show20Evs, AverageEvs.
using Flags = std::array<uint8_t, 9>;
Flags Read() {
  return {cfg.IVSpikeVm,        cfg.IVSpike1stDer,     cfg.IVSpike2ndDer,
          cfg.IVSpikeVmAsX,     cfg.IVSpikePhaseSlope, cfg.IVSpikeLinePlot,
          cfg.IVSpikeFirstOnly, cfg.Show20Evs,         cfg.AverageEvs};
}
void Write(const Flags& f) {
  cfg.IVSpikeVm = f[0];
  cfg.IVSpike1stDer = f[1];
  cfg.IVSpike2ndDer = f[2];
  cfg.IVSpikeVmAsX = f[3];
  cfg.IVSpikePhaseSlope = f[4];
  cfg.IVSpikeLinePlot = f[5];
  cfg.IVSpikeFirstOnly = f[6];
  cfg.Show20Evs = f[7];
  cfg.AverageEvs = f[8];
}

TEST_F(SpikeIVTest, MenuFlagTransitions) {
  using I = SpikeMenuItem;
  // The start values.
  SetDefaults();
  EXPECT_EQ(Read(), (Flags{1, 0, 0, 0, 0, 1, 0, 1, 0}));
  rec.DataLoaded = 1;
  struct Case {
    Flags before;
    I item;
    Flags after;
  };
  const Case cases[] = {
      // One of potential, derivatives and phase slope; "as function of Vm" kept
      // by the derivatives and the phase slope, cleared by the potential.
      {{0, 1, 0, 1, 0, 1, 0, 1, 0}, I::DrawVm, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
      {{1, 0, 0, 0, 0, 1, 0, 1, 0}, I::FirstDer, {0, 1, 0, 0, 0, 1, 0, 1, 0}},
      {{0, 1, 0, 1, 0, 1, 0, 1, 0}, I::SecondDer, {0, 0, 1, 1, 0, 1, 0, 1, 0}},
      {{0, 0, 1, 1, 0, 1, 0, 1, 0}, I::PhaseSlope, {0, 0, 0, 1, 1, 1, 0, 1, 0}},
      // A settings file may set several; a click leaves one.
      {{1, 1, 1, 0, 0, 1, 0, 1, 0}, I::SecondDer, {0, 0, 1, 0, 0, 1, 0, 1, 0}},
      // "Plot as function of Vm" only while the potential is not drawn.
      {{1, 0, 0, 0, 0, 1, 0, 1, 0}, I::VmAsX, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
      {{0, 1, 0, 0, 0, 1, 0, 1, 0}, I::VmAsX, {0, 1, 0, 1, 0, 1, 0, 1, 0}},
      {{0, 1, 0, 1, 0, 1, 0, 1, 0}, I::VmAsX, {0, 1, 0, 0, 0, 1, 0, 1, 0}},
      // Toggles.
      {{1, 0, 0, 0, 0, 1, 0, 1, 0}, I::LinePlot, {1, 0, 0, 0, 0, 0, 0, 1, 0}},
      {{1, 0, 0, 0, 0, 0, 0, 1, 0}, I::LinePlot, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
      {{1, 0, 0, 0, 0, 1, 0, 1, 0}, I::FirstOnly, {1, 0, 0, 0, 0, 1, 1, 1, 0}},
      {{1, 0, 0, 0, 0, 1, 1, 1, 0}, I::FirstOnly, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
      {{1, 0, 0, 0, 0, 1, 0, 1, 0}, I::Show20Traces, {1, 0, 0, 0, 0, 1, 0, 0, 0}},
      {{1, 0, 0, 0, 0, 1, 0, 1, 0}, I::AverageEpsc, {1, 0, 0, 0, 0, 1, 0, 1, 1}},
      // The commands change no flag.
      {{0, 1, 0, 1, 0, 0, 1, 0, 1}, I::ExportAPs, {0, 1, 0, 1, 0, 0, 1, 0, 1}},
      {{0, 1, 0, 1, 0, 0, 1, 0, 1}, I::AnimateAPs, {0, 1, 0, 1, 0, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    Write(c.before);
    MenuHost host;
    m_ivdraw1stClick(host, c.item);
    EXPECT_EQ(Read(), c.after) << "item " << static_cast<int>(c.item);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_TRUE(host.exports.empty());
    // Check marks follow the flags; the commands have none.
    const int item = static_cast<int>(c.item);
    const bool command = c.item == I::ExportAPs || c.item == I::AnimateAPs;
    EXPECT_EQ(SpikeMenuChecked(c.item), !command && c.after[item < 7 ? item : item - 2] != 0);
  }
}

TEST_F(SpikeIVTest, MenuCommands) {
  using I = SpikeMenuItem;
  iv.IVSpCount[3] = 5;
  MenuHost host;
  // Outside single-sweep view "Export APs" does nothing.
  m_ivdraw1stClick(host, I::ExportAPs);
  EXPECT_TRUE(host.exports.empty());
  view.SingleSweepView = 1;
  view.SelectedSweep = 3;
  m_ivdraw1stClick(host, I::ExportAPs);
  ASSERT_EQ(host.exports.size(), 1u);
  EXPECT_EQ(host.exports[0], std::make_pair(3, 5));
  // A count beyond the 80 records of a sweep is cut; a sweep beyond the
  // recording is not exported.
  iv.IVSpCount[3] = 500;
  m_ivdraw1stClick(host, I::ExportAPs);
  EXPECT_EQ(host.exports.back(), std::make_pair(3, 80));
  view.SelectedSweep = 9;
  m_ivdraw1stClick(host, I::ExportAPs);
  EXPECT_EQ(host.exports.size(), 2u);
  // "Animate APs" only with the animation program and a recording.
  m_ivdraw1stClick(host, I::AnimateAPs);
  EXPECT_EQ(host.animations, 0);
  host.ready = true;
  m_ivdraw1stClick(host, I::AnimateAPs);
  EXPECT_EQ(host.animations, 1);
  rec.DataLoaded = 0;
  const int repaints = host.repaints;
  m_ivdraw1stClick(host, I::AnimateAPs);
  m_ivdraw1stClick(host, I::DrawVm);
  EXPECT_EQ(host.animations, 1);
  EXPECT_EQ(host.repaints, repaints);  // nothing to repaint without a recording
}

// ---- derivatives ------------------------------------------------------------

// Central differences of a sampled sine V = A sin(w k t) have closed forms:
//   d1 = A cos(w k t) sin(w t) / (1000 t)
//   d2 = A sin(w k t) (2 cos(w t) - 2) / (1e6 t^2)
//   ps = sin(w k t) (2 cos(2 w t) - 2) / (4000 t cos(w k t) sin(w t)).
TEST_F(SpikeIVTest, DerivativesOfASampledSine) {
  const double A = 50, t = 1e-4, w = 2 * ivtest::kPi * 250;  // 40 samples a period
  std::vector<float> v(200);
  for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(A * std::sin(w * k * t));
  const float tf = static_cast<float>(t);
  int defined = 0, gaps = 0;
  for (int64_t k = 2; k < 198; ++k) {
    const double x = w * k * t;
    const double d1 = A * std::cos(x) * std::sin(w * t) / (1000 * t);
    const double d2 = A * std::sin(x) * (2 * std::cos(w * t) - 2) / (1e6 * t * t);
    EXPECT_NEAR(APFirstDerivative(v.data(), k, tf), d1, 0.01) << k;
    EXPECT_NEAR(APSecondDerivative(v.data(), k, tf), d2, 0.2) << k;
    float ps = 0;
    const double step = static_cast<double>(v[k + 1]) - v[k - 1];
    if (APPhaseSlope(v.data(), k, tf, false, ps)) {
      ++defined;
      const double expected =
          std::sin(x) * (2 * std::cos(2 * w * t) - 2) / (4000 * t * std::cos(x) * std::sin(w * t));
      EXPECT_NEAR(ps, expected, 0.02 * std::fabs(expected) + 0.01) << k;
      EXPECT_GE(std::fabs(step), 0.05);
    } else {
      ++gaps;
      EXPECT_LT(std::fabs(step), 0.05) << k;  // only at the turning points
    }
  }
  EXPECT_GT(defined, 150);
  EXPECT_GT(gaps, 0);
  // Without the 0.05 mV test a flat stretch gives no finite slope either.
  const float flat[5] = {1, 1, 1, 1, 1};
  float ps = 0;
  EXPECT_FALSE(APPhaseSlope(flat, 2, tf, true, ps));
}

// ---- the painter ------------------------------------------------------------

TEST_F(SpikeIVTest, NoSpikeShowsOnlyTheNote) {
  Paint();
  EXPECT_TRUE(HasText("No spike"));
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::Line), 0u);
  EXPECT_EQ(spikeiv.ExportAPsEnabled, 0);
  view.SingleSweepView = 1;
  view.SelectedSweep = 2;
  Paint();
  EXPECT_TRUE(HasText("No spike"));
  EXPECT_EQ(spikeiv.ExportAPsEnabled, 0);
  // The copy onto the paint box.
  ASSERT_EQ(box_.Count(CallKind::DrawBitmap), 1u);
  EXPECT_EQ(box_.calls[0].rect, (RectF{0, 0, 546, 229}));
  // Nothing without a recording.
  rec.DataLoaded = 0;
  Paint();
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(box_.calls.empty());
}

TEST_F(SpikeIVTest, MarkersOfThePotentialAgainstTime) {
  Spike(2, 1, 90);
  Spike(2, 2, 100, 0);  // no kink found
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  // Window 3 ms before to 9 ms after the upstroke of the last spike:
  // floor(110.1 - 30) .. floor(110.1 + 90); y from -60 to 40 mV plus 5 %.
  EXPECT_DOUBLE_EQ(p.XMin, 80);
  EXPECT_DOUBLE_EQ(p.XMax, 200);
  EXPECT_NEAR(p.YMin, -65, 1e-4);
  EXPECT_NEAR(p.YMax, 45, 1e-4);
  auto X = [](double k) { return 36 + static_cast<float>((k - 80) * 500 / 120); };
  auto Y = [](double mv) { return 8 + static_cast<float>((45 - mv) * 200 / 110); };
  const auto red = Dots(kAPPeakColor), silver = Dots(kAPThresholdColor), black = Dots(kAPKinkColor);
  ASSERT_EQ(red.size(), 2u);
  ASSERT_EQ(silver.size(), 2u);
  ASSERT_EQ(black.size(), 1u);  // the kink time 0 of spike 2 leaves out its black marker
  EXPECT_NEAR(Centre(red[0]).x, X(115), 1e-3);
  EXPECT_NEAR(Centre(red[0]).y, Y(30), 1e-3);
  EXPECT_NEAR(Centre(red[1]).y, Y(40), 1e-3);
  EXPECT_NEAR(Centre(silver[0]).x, X(105), 1e-3);
  EXPECT_NEAR(Centre(silver[0]).y, Y(-60), 1e-3);
  const double kink = -60 + 45 * (1 - std::cos(2 * ivtest::kPi * 2 / 20));
  EXPECT_NEAR(Centre(black[0]).x, X(107), 1e-3);
  EXPECT_NEAR(Centre(black[0]).y, Y(kink), 1e-3);
  EXPECT_FLOAT_EQ(red[0].rect.Width(), 6);
  // Each spike's 120 lines in its own colour, from the left edge.
  EXPECT_EQ(Curve(1).size(), 120u);
  EXPECT_EQ(Curve(2).size(), 120u);
  EXPECT_FLOAT_EQ(Curve(1)[0].a.x, 36);
  EXPECT_FLOAT_EQ(Curve(1)[0].state.strokeWidth, 1);
  // The axes in ms around the upstroke, the caption, Export APs disabled
  // outside single-sweep view.
  // (ticks every 2 ms from -2 to 8 over -3 .. 9 ms).
  EXPECT_TRUE(HasText("-2"));
  EXPECT_TRUE(HasText("8"));
  EXPECT_TRUE(HasText("Step: 2"));
  // Top right, 12 px a character, over whatever the curves draw there.
  const float w = static_cast<float>(bitmap_.Recording().Width());
  for (const CanvasCall& c : bitmap_.Recording().Only(CallKind::FillText))
    if (c.text == "Step: 2") {
      EXPECT_EQ(c.rect, (RectF{w - 84 - 10, 8, w - 10, 28}));
      EXPECT_EQ(c.state.fillColor, kAPCaptionColor);
    }
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::FillRoundRect), 0u);
  EXPECT_EQ(spikeiv.ExportAPsEnabled, 0);
  view.SingleSweepView = 1;
  view.SelectedSweep = 2;
  Paint();
  EXPECT_EQ(spikeiv.ExportAPsEnabled, 1);
  // Ellipse outlines instead of lines: one per sample, 4 px wide.
  cfg.IVSpikeLinePlot = 0;
  Paint();
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::DrawEllipse), 2u * 121u);
  EXPECT_EQ(Curve(1).size(), 0u);
}

TEST_F(SpikeIVTest, FirstSpikesOnlyKeepTheRangeOfTheLastSpike) {
  Spike(3, 1, 90);
  Spike(3, 2, 95);
  Spike(3, 3, 120);
  cfg.IVSpikeFirstOnly = 1;
  Paint();
  EXPECT_EQ(Curve(1).size(), 120u);
  EXPECT_EQ(Curve(2).size() + Curve(3).size(), 0u);
  EXPECT_EQ(Dots(kAPPeakColor).size(), 1u);
  EXPECT_NEAR(Panel(kSpikePanel).YMax, 60 + 0.05 * 120, 1e-4);  // from spike 3
  EXPECT_TRUE(HasText("Step: 3"));
}

TEST_F(SpikeIVTest, OneSpikeIsFirstAndLast) {
  Spike(1, 1, 80);
  Paint();
  EXPECT_NEAR(Panel(kSpikePanel).YMax, 20 + 0.05 * 80, 1e-4);
  EXPECT_NEAR(Panel(kSpikePanel).YMin, -60 - 0.05 * 80, 1e-4);
  EXPECT_EQ(Curve(1).size(), 120u);
  EXPECT_TRUE(HasText("Step: 1"));
}

TEST_F(SpikeIVTest, WindowFollowsTheHalfWidth) {
  Spike(2, 1, 90);
  struct Case {
    float hw;
    double xMin, xMax;
  };
  // 6 ms with 0 < SpkHW < 1 ms: floor(110.1 - 15) .. floor(110.1 + 45).
  for (const Case& c : {Case{0.8f, 95, 155}, Case{0, 80, 200}, Case{1.0f, 80, 200}}) {
    iv.IVParams.SpHW = c.hw;
    Paint();
    EXPECT_DOUBLE_EQ(Panel(kSpikePanel).XMin, c.xMin) << c.hw;
    EXPECT_DOUBLE_EQ(Panel(kSpikePanel).XMax, c.xMax) << c.hw;
    EXPECT_EQ(Curve(1).size(), static_cast<size_t>(c.xMax - c.xMin));
  }
  iv.IVParams.SpHW = 0.8f;
  Paint();
  EXPECT_TRUE(HasText("-1"));  // ticks every 1 ms over -1.5 .. 4.5 ms
  EXPECT_TRUE(HasText("4"));
  EXPECT_FALSE(HasText("8"));
}

TEST_F(SpikeIVTest, DerivativeAndPhasePlots) {
  Spike(2, 1, 90);
  const float* w = IVSpikeWaveform(2, 1);
  const float t = 1e-4f;
  struct Case {
    SpikeMenuItem item;
    bool asX;
    size_t red, silver;
  };
  const Case cases[] = {{SpikeMenuItem::FirstDer, false, 1, 1},
                        {SpikeMenuItem::SecondDer, false, 1, 1},
                        {SpikeMenuItem::FirstDer, true, 1, 1},
                        {SpikeMenuItem::SecondDer, true, 0, 1}};
  for (const Case& c : cases) {
    MenuHost host;
    m_ivdraw1stClick(host, c.item);
    cfg.IVSpikeVmAsX = c.asX;
    Paint();
    const PanelCoords& p = Panel(kSpikePanel);
    EXPECT_EQ(Dots(kAPPeakColor).size(), c.red);
    ASSERT_EQ(Dots(kAPThresholdColor).size(), c.silver);
    const bool first = c.item == SpikeMenuItem::FirstDer;
    const float th = first ? APFirstDerivative(w, 105, t) : APSecondDerivative(w, 105, t);
    const PointF at = Centre(Dots(kAPThresholdColor)[0]);
    EXPECT_NEAR(at.y, YPx(p, th), 1e-3);
    if (c.asX) {
      EXPECT_NEAR(at.x, XPx(p, -60), 1e-3);  // x is the potential
      EXPECT_NEAR(p.XMin, -60 - 4.5, 1e-4);
      EXPECT_NEAR(p.XMax, 30 + 4.5, 1e-4);
    } else {
      EXPECT_NEAR(at.x, 36 + 25 * 500.0f / 120, 1e-3);
    }
    // The y range is the derivative's extremes widened by 5 %; the steepest
    // upstroke is d1(110) = 45 (cos(pi 4/10) - cos(pi 6/10)) / 0.2 mV/ms.
    double lo = 1e9, hi = -1e9;
    for (int k = 80; k < 200; ++k) {
      const double d = first ? APFirstDerivative(w, k, t) : APSecondDerivative(w, k, t);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    EXPECT_NEAR(p.YMin, lo - 0.05 * (hi - lo), 1e-3);
    EXPECT_NEAR(p.YMax, hi + 0.05 * (hi - lo), 1e-3);
    if (first) {
      EXPECT_NEAR(hi, 45 * (std::cos(0.4 * ivtest::kPi) - std::cos(0.6 * ivtest::kPi)) / 0.2, 0.01);
    }
    EXPECT_TRUE(AllFinite());
  }
}

TEST_F(SpikeIVTest, PhaseSlopeLeavesGapsWhereThePotentialIsFlat) {
  Spike(2, 1, 90);
  const float* w = IVSpikeWaveform(2, 1);
  MenuHost host;
  m_ivdraw1stClick(host, SpikeMenuItem::PhaseSlope);
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  // Window 103 .. 112 (threshold - 2 .. upstroke + 2) widened by 5 %.
  EXPECT_NEAR(p.XMin, 103 - 0.45, 1e-4);
  EXPECT_NEAR(p.XMax, 112 + 0.45, 1e-4);
  // At 103 and 104 the potential does not change over two steps: no point,
  // so the curve is the 7 lines joining 105 .. 112.
  const auto lines = Curve(1);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NEAR(lines[0].a.x, XPx(p, 105), 1e-3);
  float ps = 0;
  ASSERT_TRUE(APPhaseSlope(w, 105, 1e-4f, false, ps));
  EXPECT_NEAR(lines[0].a.y, YPx(p, ps), 1e-3);
  // Silver at the threshold with the slope taken without the 0.05 mV test,
  // black at the kink; no red marker.
  EXPECT_EQ(Dots(kAPPeakColor).size(), 0u);
  ASSERT_EQ(Dots(kAPThresholdColor).size(), 1u);
  ASSERT_EQ(Dots(kAPKinkColor).size(), 1u);
  EXPECT_NEAR(Centre(Dots(kAPKinkColor)[0]).x, XPx(p, 107), 1e-3);
  // Labels in ms from the upstroke, -0.745 .. 0.245: ticks every 0.2 ms.
  EXPECT_TRUE(HasText("-0.6"));
  EXPECT_TRUE(HasText("0.2"));
  EXPECT_FALSE(HasText("-0.8"));
  EXPECT_TRUE(AllFinite());
  // Ellipses only where the slope is defined.
  cfg.IVSpikeLinePlot = 0;
  Paint();
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::DrawEllipse), 8u);
}

TEST_F(SpikeIVTest, ReboundSpikesFromTheSweep) {
  // Sweep 4 has no spikes during the step, two rebound spikes after it.
  const double t1 = 0.30, t2 = 0.32;
  ivtest::WriteSweepSamples(
      p_, 4, 0, 0,
      [&](double t) {
        double v = -70;
        for (double c : {t1, t2})
          if (t >= c - 0.0005 && t <= c + 0.0015)
            v += 45 * (1 - std::cos(2 * ivtest::kPi * (t - c + 0.0005) / 0.002));
        return v;
      },
      kNaN);
  iv.IVReboundSpCount[4] = 2;
  iv.IVReboundSpTime[4][1] = static_cast<float>(t1);
  iv.IVReboundSpTime[4][2] = static_cast<float>(t2);
  iv.IVMaxSpikeCount = 2;
  Paint();
  const PanelCoords& p = Panel(kSpikePanel);
  // floor((0.3 - 0.003) / 1e-4 + 0.1) .. floor((0.3 + 0.009) / 1e-4 + 0.1)
  EXPECT_DOUBLE_EQ(p.XMin, 2970);
  EXPECT_DOUBLE_EQ(p.XMax, 3090);
  EXPECT_NEAR(p.YMax, 20 + 0.05 * 90, 0.01);
  EXPECT_EQ(Curve(1).size(), 120u);
  EXPECT_EQ(Curve(2).size(), 120u);
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::FillEllipse), 0u);  // no markers
  EXPECT_TRUE(HasText("Step: 4"));
  // Phase plot of the rebound spikes: drawn, without markers.
  MenuHost host;
  m_ivdraw1stClick(host, SpikeMenuItem::FirstDer);
  m_ivdraw1stClick(host, SpikeMenuItem::VmAsX);
  Paint();
  EXPECT_EQ(Curve(1).size(), 120u);
  EXPECT_EQ(bitmap_.Recording().Count(CallKind::FillEllipse), 0u);
  // The derivative against time and the phase slope show the caption alone.
  for (SpikeMenuItem item : {SpikeMenuItem::VmAsX, SpikeMenuItem::PhaseSlope}) {
    m_ivdraw1stClick(host, item);
    Paint();
    EXPECT_EQ(bitmap_.Recording().Count(CallKind::Line), 0u);
    EXPECT_TRUE(HasText("Step: 4"));
  }
  // Rebound spikes are drawn only when no sweep in view has spikes.
  m_ivdraw1stClick(host, SpikeMenuItem::DrawVm);
  Spike(1, 1, 90);
  Paint();
  EXPECT_TRUE(HasText("Step: 1"));
  // In single-sweep view the selected sweep's rebound spikes enable the export.
  view.SingleSweepView = 1;
  view.SelectedSweep = 4;
  Paint();
  EXPECT_TRUE(HasText("Step: 4"));
  EXPECT_EQ(spikeiv.ExportAPsEnabled, 1);
}

// Action-potential windows past the cut-out: every window is cut to the
// samples that exist, headers that are no position are skipped, counts and
// sweeps are cut to the stores.
TEST_F(SpikeIVTest, WindowsPastTheCutOutAreClamped) {
  const float absurd[] = {kNaN, -5, 5, 1e9f, std::numeric_limits<float>::infinity()};
  for (float e0 : absurd) {
    Spike(2, 1, 90);
    IVSpikeWaveform(2, 1)[0] = e0;
    Paint();
    EXPECT_TRUE(AllFinite()) << e0;
    EXPECT_EQ(Curve(1).size(), 0u) << e0;  // the spike is skipped
    EXPECT_TRUE(HasText("Step: 2"));
  }
  // Upstroke near the end of the filled part: the window stops at the last
  // sample whose neighbours exist; the other spike keeps its window.
  Spike(2, 1, 90);
  Spike(2, 2, 90);
  float* w = IVSpikeWaveform(2, 2);
  w[0] = static_cast<float>(last_ - 5);
  w[1] = static_cast<float>(last_ + 40);  // threshold past the filled part
  w[3] = kNaN;
  Paint();
  EXPECT_TRUE(AllFinite());
  EXPECT_EQ(Curve(2).size(), 30u + 5u - 1u);  // from upstroke - 30 to last - 1
  EXPECT_EQ(Dots(kAPThresholdColor).size(), 1u);
  EXPECT_EQ(Dots(kAPPeakColor).size(), 1u);
  for (SpikeMenuItem item :
       {SpikeMenuItem::FirstDer, SpikeMenuItem::SecondDer, SpikeMenuItem::PhaseSlope}) {
    MenuHost host;
    m_ivdraw1stClick(host, item);
    Paint();
    EXPECT_TRUE(AllFinite()) << static_cast<int>(item);
  }
  // Rebound spikes at the end of the sweep and at absurd times.
  MenuHost host;
  m_ivdraw1stClick(host, SpikeMenuItem::DrawVm);
  iv.IVReboundSpCount[4] = 3;
  iv.IVReboundSpTime[4][1] = 0.3495f;  // 0.5 ms before the last sample
  iv.IVReboundSpTime[4][2] = kNaN;
  iv.IVReboundSpTime[4][3] = -1;
  view.FirstVisibleItem = view.LastVisibleItem = 4;
  Paint();
  EXPECT_TRUE(AllFinite());
  EXPECT_EQ(Curve(1).size(), 30u + 5u - 1u);
  EXPECT_EQ(Curve(2).size() + Curve(3).size(), 0u);
  // Counts beyond 80 and sweeps beyond the recording.
  iv.IVSpCount[2] = 1e6f;
  view.FirstVisibleItem = -3;
  view.LastVisibleItem = 100'000;
  Paint();
  EXPECT_TRUE(AllFinite());
  EXPECT_TRUE(HasText("Step: 2"));
  iv.IVSpCount[2] = kNaN;
  iv.IVSpCount[300] = 3;  // beyond EpisodeCount
  Paint();
  EXPECT_TRUE(HasText("Step: 4"));  // the rebound sweep
  view.SingleSweepView = 1;
  view.SelectedSweep = 300;
  Paint();
  EXPECT_TRUE(HasText("No spike"));
  // No sample interval: no window, no crash.
  view.SingleSweepView = 0;
  iv.IVSpCount[2] = 2;
  rec.SampleInterval = 0;
  Paint();
  EXPECT_TRUE(AllFinite());
}

}  // namespace
}  // namespace ovn::paneltest

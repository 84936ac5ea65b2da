// Renders a demonstration of the drawing kit with QtCanvas and writes it to
// <build>/test-out/drawing_demo.png for a person to look at: a zoom panel
// with a thinned noisy trace of 2 million samples, spikes marked by dots, an
// ignored section in silver, axes with grid, and a caption; below it a
// filled histogram, a heat map, stacked filled and heat-coloured bands, a
// raster of unit ticks and a "No data" note.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "drawing/areas.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "drawing/trace.h"
#include "foundation/view_state.h"
#include "platform/qt_canvas.h"
#include "platform/qt_gui_test.h"

namespace ovn {
namespace {

constexpr int kBoxW = 380;
constexpr int kBoxH = 400;
constexpr uint32_t kSeed = 424242;

using DrawingDemo = QtGuiTest;

void Begin(QtBitmap& bmp, int panel) {
  bmp.GetCanvas().Clear(Panel(panel).BackColor);
}

// Membrane potential: -65 mV with noise and slow drift, spikes to +30 mV.
std::vector<float> NoisyTraceWithSpikes(int n, std::vector<int32_t>& spikes) {
  std::mt19937 rng(kSeed);
  std::normal_distribution<float> noise(0, 0.8f);
  std::vector<float> v(n);
  for (int k = 0; k < n; ++k)
    v[k] = static_cast<float>(-65 + 3 * std::sin(k * 2e-6 * 3.14159) + noise(rng));
  std::uniform_int_distribution<int> where(1000, n - 1000);
  for (int s = 0; s < 14; ++s) spikes.push_back(where(rng));
  spikes.push_back(n / 2 + 7);  // one lone sample high
  for (int32_t s : spikes) {
    for (int j = 0; j < 40; ++j) {  // fast rise, slower fall, afterhyperpolarisation
      const double t = j;
      const double ap = 95 * std::exp(-t / 6.0) - 12 * std::exp(-t / 30.0) * (t > 3);
      v[s + j] = static_cast<float>(-65 + ap);
    }
  }
  return v;
}

TEST_F(DrawingDemo, RendersThePanelKit) {
  std::printf("seed %u\n", kSeed);
  drawing = DrawingState{};
  view = ViewState{};

  // Zoom panel: 2,000,000 samples at 50 us (100 s) on a 1854-px plot.
  constexpr int kSamples = 2'000'000;
  constexpr double kDt = 50e-6;
  std::vector<int32_t> spikes;
  const std::vector<float> trace = NoisyTraceWithSpikes(kSamples, spikes);
  QtBitmap zoom(1900, 400);
  Canvas& zc = zoom.GetCanvas();
  Begin(zoom, kZoomPanel);
  view.IgnoredCount = 1;
  view.IgnoredSections[1] = {600'000, 800'000};  // 30 .. 40 s
  SetIgnoredSectionColors(kIgnoredSectionTraceColor);
  SetPanelRange({1900, 400}, kZoomPanel, 0, kSamples - 1, -90, 45);
  DrawAxes(zc, kZoomPanel, 0, static_cast<float>((kSamples - 1) * kDt), -90, 45, true);
  DrawTrace(zc, kZoomPanel, trace.data(), 0, kSamples - 1, kIgnoredSectionTraceColor, false);
  std::vector<float> sx, sy;
  for (int32_t s : spikes) {
    sx.push_back(static_cast<float>(s));
    sy.push_back(*std::max_element(trace.begin() + s, trace.begin() + s + 40));
  }
  DrawDots(zc, kZoomPanel, sx.data(), sy.data(), 0, static_cast<int32_t>(sx.size()) - 1, false, 7,
           0xFFFF6347);
  DrawPanelCaption(zc, kZoomPanel, "Vm [mV]", 0xFF4682B4, false, true);

  // Box 1: an interval histogram as stepped filled bars, 60 bins.
  std::vector<float> hist(61, 0.0f);
  for (int k = 0; k < 60; ++k)
    hist[k] =
        (k > 35 && k < 42) ? 0 : static_cast<float>(40 * std::exp(-(k - 12) * (k - 12) / 60.0) + 3);
  QtBitmap box1(kBoxW, kBoxH);
  Begin(box1, 1);
  SetPanelRange({kBoxW, kBoxH}, 1, 0, 60, 0, 45);
  DrawAxes(box1.GetCanvas(), 1, 0, 0.6f, 0, 45, true);
  DrawFilledTrace(box1.GetCanvas(), 1, hist.data(), 0, 60, 0xFF008080, true);
  DrawPanelCaption(box1.GetCanvas(), 1, "ISI", 0xFF000000, false, true);

  // Box 2: a joint histogram (two Gaussian blobs) as a heat map, 80 x 80.
  std::vector<float> joint(static_cast<size_t>(kHeatMapStride) * 81, 0.0f);
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 80; ++i) {
      const double a = std::exp(-((j - 25) * (j - 25) + (i - 30) * (i - 30)) / 80.0);
      const double b = 0.6 * std::exp(-((j - 55) * (j - 55) + (i - 50) * (i - 50)) / 150.0);
      const double v = 30 * (a + b);
      joint[static_cast<size_t>(j) * kHeatMapStride + i] = v < 0.5 ? 0 : static_cast<float>(v);
    }
  QtBitmap box2(kBoxW, kBoxH);
  Begin(box2, 2);
  SetPanelRange({kBoxW, kBoxH}, 2, 0, 80, 0, 80);
  DrawHeatMap(box2.GetCanvas(), 2, joint.data(), 80, 80, 30);
  DrawAxes(box2.GetCanvas(), 2, 0, 0.8f, 0, 0.8f, false);

  // Box 3: four stacked bands, filled areas and heat-coloured strips.
  QtBitmap box3(kBoxW, kBoxH);
  Begin(box3, 3);
  SetPanelRange({kBoxW, kBoxH}, 3, 0, 3999, 0, 12);
  std::mt19937 rng(kSeed + 1);
  std::gamma_distribution<float> rate(3, 0.8f);
  for (int band = 0; band < 4; ++band) {
    std::vector<float> sdf(4000);
    for (int k = 0; k < 4000; ++k)
      sdf[k] = (band == 2 && k > 1500 && k < 2600)
                   ? 0
                   : std::min(11.5f, static_cast<float>(rate(rng) *
                                                        (1 + std::sin(k / (300.0 + 100 * band)))));
    if (band % 2 == 0)
      DrawFilledBand(box3.GetCanvas(), 3, 0, 3, band, sdf.data(), 0, 3999, 0xFF008000);
    else
      DrawColorBand(box3.GetCanvas(), 3, 0, 3, band, sdf.data(), 0, 3999, 12);
    DrawBandAxes(box3.GetCanvas(), 3, band, 0, 4, 0, 40, band == 0);
  }

  // Spike panel: a raster of eight rows of unit ticks over 10 s.
  QtBitmap raster(kBoxW, kBoxH);
  Begin(raster, kSpikePanel);
  SetPanelRange({kBoxW, kBoxH}, kSpikePanel, 0, 10, -0.5, 7.5);
  DrawXAxis(raster.GetCanvas(), kSpikePanel, 0, 10, true);
  for (int row = 0; row < 8; ++row) {
    std::vector<float> times;
    std::exponential_distribution<float> isi(2.0f + row);
    for (float t = isi(rng); t < 10; t += isi(rng)) times.push_back(t);
    if (!times.empty())
      DrawSpikeTicks(raster.GetCanvas(), kSpikePanel, times.data(), 0,
                     static_cast<int32_t>(times.size()) - 1, static_cast<float>(row),
                     UnitColors[row % 4]);
  }

  // Box 4: nothing to show.
  QtBitmap box4(kBoxW, kBoxH);
  Begin(box4, 4);
  DrawPboxNote(box4.GetCanvas(), 4, "No data");

  QtBitmap demo(1900, 800);
  Canvas& dc = demo.GetCanvas();
  dc.Clear(0xFFFFFFFF);
  dc.DrawBitmap(zoom, {0, 0, 1900, 400}, {0, 0, 1900, 400}, 1);
  QtBitmap* boxes[] = {&box1, &box2, &box3, &raster, &box4};
  for (int b = 0; b < 5; ++b) {
    const float left = b * kBoxW;
    dc.DrawBitmap(*boxes[b], {0, 0, kBoxW, kBoxH}, {left, 400, left + kBoxW, 800}, 1);
    dc.SetStrokeColor(0xFFA9A9A9);
    dc.SetStrokeWidth(1);
    dc.DrawLine({left + 0.5f, 400.5f}, {left + 0.5f, 799.5f}, 1);
  }
  dc.DrawLine({0, 400.5f}, {1900, 400.5f}, 1);

  const std::string path = std::string(OVN_TEST_OUT) + "/drawing_demo.png";
  ASSERT_TRUE(demo.SaveImage(path));
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString(path)));
  EXPECT_EQ(back.width(), 1900);
  EXPECT_EQ(back.height(), 800);
  // The x axis of the zoom panel is a crisp black row just above the labels.
  EXPECT_EQ(back.pixelColor(1000, 400 - 21), QColor(0, 0, 0));
}

}  // namespace
}  // namespace ovn

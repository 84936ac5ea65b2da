#include "drawing/notes.h"

#include <algorithm>
#include <cmath>

#include "drawing/panel_coords.h"
#include "foundation/text.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

Argb Rgb(int r, int g, int b) {
  return 0xFF000000u + static_cast<Argb>(r) * 65536u + static_cast<Argb>(g) * 256u +
         static_cast<Argb>(b);
}

int FloorChannel(double x) {
  if (!(x > 0)) return 0;  // also NaN and -inf
  if (x >= 255) return 255;
  return static_cast<int>(std::floor(x));
}

int RoundChannel(double x) {
  if (!(x > 0)) return 0;
  if (x >= 255) return 255;
  return static_cast<int>(RoundHalfUp(x));
}

void Note(Canvas& canvas, int panel, std::string_view text) {
  const float cx = canvas.Width() / 2.0f;
  const float cy = canvas.Height() / 2.0f;
  const float half = 4.0f * CharLength(text);
  PanelCoords& p = Panel(panel);
  p.TextRect = {cx - half - 0.5f, cy - 2.5f, cx + half - 0.5f, cy + 10.5f};
  canvas.SetFillColor(kNoteGrey);
  canvas.FillText(p.TextRect, text, TextAlign::Center, TextAlign::Center, 1);
}

}  // namespace

void DrawSpikePanelNote(Canvas& canvas, std::string_view text) {
  Note(canvas, kSpikePanel, text);
}

void DrawPboxNote(Canvas& canvas, int box, std::string_view text) {
  if (box < 1 || box > 4) return;
  Note(canvas, box, text);
}

void DrawPanelCaption(Canvas& canvas, int panel, std::string_view text, Argb colour,
                      bool leftAligned, bool atTop) {
  if (panel < 1 || panel > kPanelCount) return;
  PanelCoords& p = Panel(panel);
  const float w = 12.0f * CharLength(text);
  const float x = leftAligned ? p.LeftMargin + 10 : canvas.Width() - w - 10;
  const float y = atTop ? p.TopMargin : canvas.Height() - p.BottomMargin - 25;
  p.TextRect = {x, y, x + w, y + 20};
  canvas.SetFillColor(colour);
  const float fontSize = canvas.FontSize();
  canvas.SetFontSize(20);
  canvas.FillText(p.TextRect, text, leftAligned ? TextAlign::Leading : TextAlign::Trailing,
                  TextAlign::Center, 1);
  canvas.SetFontSize(fontSize);
}

Argb SweepColor(int32_t k, int32_t maxSpikeCount) {
  const int n = maxSpikeCount & 0xFF;
  if (n == 0 || k >= n) return Rgb(192, 0, 0);
  const double N = n;
  const double K = k;
  if (K < N / 3) return Rgb(0, FloorChannel(576 * K / N), 192);
  if (K < 2 * N / 3)
    return Rgb(FloorChannel(576 * (K - N / 3) / N), 192, FloorChannel(576 * (2 * N / 3 - K) / N));
  return Rgb(192, FloorChannel(576 * (N - K) / N), 0);
}

Argb RampColor(int32_t count, int32_t max) {
  if (count == 0) return kSilver;
  if (count >= max) return Rgb(160, 0, 0);
  const double c = count;
  const double m = max;
  if (c < m / 3) return Rgb(0, RoundChannel(480 * c / m), 160);
  if (c < 2 * m / 3)
    return Rgb(RoundChannel(480 * (c - m / 3) / m), 160, RoundChannel(480 * (2 * m / 3 - c) / m));
  return Rgb(160, RoundChannel(480 * (m - c) / m), 0);
}

Argb ScaleIntensity(float v, float range) {
  const double x = v;
  const double r = range;
  if (v > 0) {
    const int m = FloorChannel(255 * (r - x) / r);
    return Rgb(m, m / 5, m / 5);
  }
  if (v < 0) {
    const int m = FloorChannel(255 * (r + x) / r);
    return Rgb(m / 5, m / 5, m);
  }
  return 0xFF000000;
}

void SetIgnoredSectionColors(Argb colour) {
  const int n = std::min<int>(view.IgnoredCount, kMaxShownIgnoredSections);
  for (int panel : {kZoomPanel, kFullPanel}) {
    PanelCoords& p = Panel(panel);
    p.SegCount = 2 * n;
    for (int s = 1; s <= n; ++s) {
      p.SegStart[2 * s - 1] = view.IgnoredSections[s].start;
      p.SegColor[2 * s - 1] = kSilver;
      p.SegStart[2 * s] = view.IgnoredSections[s].end;
      p.SegColor[2 * s] = colour;
    }
  }
}

}  // namespace ovn

#include "drawing/notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// The ramps work on exact fractions: a third of a count that is not a
// multiple of 3 is no double, and 576 (k - N / 3) / N computed in double
// lands just below whole and half values (1 of 2 gave blue 95, not 96).
// Each channel is num / den with den > 0, num and den in whole numbers.
int FloorRatio(int64_t num, int64_t den) {
  int64_t q = num / den;
  if (num % den != 0 && num < 0) --q;
  return static_cast<int>(std::clamp<int64_t>(q, 0, 255));
}

// floor(num / den + 1/2): halves go up.
int RoundRatio(int64_t num, int64_t den) {
  return FloorRatio(2 * num + den, 2 * den);
}

// Blue, green, red over three thirds of n at channel level L, for 0 <= k < n.
// k < n/3  <=>  3k < n; the middle third's channels 3L (k - n/3) / n are
// (9L k - 3L n) / 3n, and 3L (2n/3 - k) / n is (6L n - 9L k) / 3n.
Argb ThirdsRamp(int64_t k, int64_t n, int64_t level, int (*ratio)(int64_t, int64_t)) {
  const int l = static_cast<int>(level);
  if (3 * k < n) return Rgb(0, ratio(3 * level * k, n), l);
  if (3 * k < 2 * n)
    return Rgb(ratio(9 * level * k - 3 * level * n, 3 * n), l,
               ratio(6 * level * n - 9 * level * k, 3 * n));
  return Rgb(l, ratio(3 * level * (n - k), n), 0);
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

RectF PanelCaptionRect(const PanelCoords& p, int width, int height, std::string_view text,
                       bool leftAligned, bool atTop) {
  const float w = 12.0f * CharLength(text);
  const float x = leftAligned ? p.LeftMargin + 10 : static_cast<float>(width) - w - 10;
  const float y = atTop ? p.TopMargin : static_cast<float>(height) - p.BottomMargin - 25;
  return {x, y, x + w, y + 20};
}

void DrawPanelCaption(Canvas& canvas, int panel, std::string_view text, Argb colour,
                      bool leftAligned, bool atTop) {
  if (panel < 1 || panel > kPanelCount) return;
  PanelCoords& p = Panel(panel);
  p.TextRect = PanelCaptionRect(p, canvas.Width(), canvas.Height(), text, leftAligned, atTop);
  canvas.SetFillColor(colour);
  const float fontSize = canvas.FontSize();
  canvas.SetFontSize(20);
  canvas.FillText(p.TextRect, text, leftAligned ? TextAlign::Leading : TextAlign::Trailing,
                  TextAlign::Center, 1);
  canvas.SetFontSize(fontSize);
}

Argb SweepColor(int32_t k, int32_t maxSpikeCount) {
  const int64_t n = maxSpikeCount & 0xFF;
  if (n == 0 || k >= n) return Rgb(192, 0, 0);
  return ThirdsRamp(k, n, 192, FloorRatio);
}

Argb RampColor(int32_t count, int32_t max) {
  if (count == 0) return kSilver;
  if (count >= max) return Rgb(160, 0, 0);
  if (max <= 0) return Rgb(0, 0, 160);  // a negative count, which callers never pass
  return ThirdsRamp(count, max, 160, RoundRatio);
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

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

CaptionObstacles::CaptionObstacles(const PanelCoords& p)
    : left_(p.LeftMargin),
      width_(p.PlotWidth > 0 ? static_cast<int>(std::ceil(p.PlotWidth)) + 1 : 0),
      p_(&p) {}

void CaptionObstacles::Extend(std::vector<Span>& cols, float x0, float y0, float x1,
                              float y1) const {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const float a = x0 - left_, b = x1 - left_;
  if (b < 0 || a >= static_cast<float>(width_)) return;
  // Clamped before the conversion: a point far outside the panel.
  const int c0 = static_cast<int>(std::floor(std::max(a, 0.0f)));
  const int c1 = static_cast<int>(std::floor(std::min(b, static_cast<float>(width_ - 1))));
  const float dx = b - a;
  for (int c = c0; c <= c1; ++c) {
    // The segment's y where it enters and leaves column c.
    const float from = std::max<float>(a, static_cast<float>(c));
    const float to = std::min<float>(b, static_cast<float>(c + 1));
    const float ya = dx > 0 ? y0 + (y1 - y0) * (from - a) / dx : y0;
    const float yb = dx > 0 ? y0 + (y1 - y0) * (to - a) / dx : y1;
    const float lo = std::min(ya, yb), hi = std::max(ya, yb);
    cols[static_cast<size_t>(c)].Take(lo, hi);
  }
}

void CaptionObstacles::AddTrace(const float* values, int32_t first, int32_t last) {
  if (!values || first > last || width_ <= 0) return;
  std::vector<Span>& cols = traces_.emplace_back(static_cast<size_t>(width_));
  const PanelCoords& p = *p_;
  float px = XPx(p, first), py = YPx(p, values[first]);
  Extend(cols, px, py, px, py);
  for (int64_t k = static_cast<int64_t>(first) + 1; k <= last; ++k) {
    const float x = XPx(p, static_cast<double>(k)), y = YPx(p, values[k]);
    const float c = std::floor(x - left_);
    if (c == std::floor(px - left_) && c >= 0 && c < static_cast<float>(width_) &&
        std::isfinite(y)) {
      // Many samples to a column (a long window): the column's span grows.
      cols[static_cast<size_t>(c)].Take(y, y);
    } else {
      Extend(cols, px, py, x, y);
    }
    px = x;
    py = y;
  }
}

void CaptionObstacles::AddSegment(PointF a, PointF b) {
  if (width_ <= 0) return;
  if (lines_ < 0) {
    lines_ = static_cast<int>(traces_.size());
    traces_.emplace_back(static_cast<size_t>(width_));
  }
  Extend(traces_[static_cast<size_t>(lines_)], a.x, a.y, b.x, b.y);
}

void CaptionObstacles::AddMark(float x, float y, float radius) {
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(radius))) return;
  marks_.push_back({x, y, radius});
  maxRadius_ = std::max(maxRadius_, std::fabs(radius));
  marksSorted_ = false;
}

int CaptionObstacles::CountMarks(const RectF& r) const {
  if (!marksSorted_) {
    std::sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
    marksSorted_ = true;
  }
  // Only marks whose centre lies within the widest radius of the columns.
  int n = 0;
  auto m = std::lower_bound(marks_.begin(), marks_.end(), r.left - maxRadius_,
                            [](const Mark& k, float x) { return k.x < x; });
  for (; m != marks_.end() && m->x - maxRadius_ <= r.right; ++m)
    if (m->x + m->radius >= r.left && m->x - m->radius <= r.right && m->y + m->radius >= r.top &&
        m->y - m->radius <= r.bottom)
      ++n;
  return n;
}

void CaptionObstacles::ColumnsUnder(const RectF& r, int& c0, int& c1) const {
  c0 = std::max(0, static_cast<int>(std::floor(r.left - left_)));
  c1 = std::min(width_ - 1, static_cast<int>(std::ceil(r.right - left_)) - 1);
}

CaptionCover CaptionObstacles::Cover(const RectF& r) const {
  CaptionCover cover;
  cover.marks = CountMarks(r);
  int c0 = 0, c1 = -1;
  ColumnsUnder(r, c0, c1);
  for (const std::vector<Span>& cols : traces_)
    for (int c = c0; c <= c1; ++c) {
      const Span& s = cols[static_cast<size_t>(c)];
      if (s.bottom >= s.top && s.bottom >= r.top && s.top <= r.bottom) ++cover.columns;
    }
  return cover;
}

std::vector<CaptionCover> CaptionObstacles::CoverRow(float top, float bottom, float width,
                                                     const std::vector<float>& lefts) const {
  // hits[c + 1] - hits[c0]: the trace columns c0 .. c that run through the row.
  std::vector<int> hits(static_cast<size_t>(std::max(width_, 0)) + 1, 0);
  for (int c = 0; c < width_; ++c) {
    int n = 0;
    for (const std::vector<Span>& cols : traces_) {
      const Span& s = cols[static_cast<size_t>(c)];
      if (s.bottom >= s.top && s.bottom >= top && s.top <= bottom) ++n;
    }
    hits[static_cast<size_t>(c) + 1] = hits[static_cast<size_t>(c)] + n;
  }
  // The marks the row's band reaches, in x order; a window of them slides
  // along with the rectangles.
  CountMarks(RectF{0, 0, 0, 0});  // sorts them
  std::vector<const Mark*> band;
  for (const Mark& m : marks_)
    if (m.y + m.radius >= top && m.y - m.radius <= bottom) band.push_back(&m);
  std::vector<CaptionCover> out;
  out.reserve(lefts.size());
  size_t first = 0;
  float previous = -std::numeric_limits<float>::infinity();
  for (const float x : lefts) {
    const RectF r{x, top, x + width, bottom};
    CaptionCover cover;
    if (x < previous) first = 0;
    previous = x;
    while (first < band.size() && band[first]->x < r.left - maxRadius_) ++first;
    for (size_t k = first; k < band.size() && band[k]->x - maxRadius_ <= r.right; ++k)
      if (band[k]->x + band[k]->radius >= r.left && band[k]->x - band[k]->radius <= r.right)
        ++cover.marks;
    int c0 = 0, c1 = -1;
    ColumnsUnder(r, c0, c1);
    if (c1 >= c0) cover.columns = hits[static_cast<size_t>(c1) + 1] - hits[static_cast<size_t>(c0)];
    out.push_back(cover);
  }
  return out;
}

CaptionPlace PlaceCaption(const PanelCoords& p, int width, int height, std::string_view text,
                          CaptionCorner preferred, const CaptionObstacles& obstacles) {
  const RectF home =
      PanelCaptionRect(p, width, height, text, preferred.leftAligned, preferred.atTop);
  for (const CaptionCorner c : {preferred, CaptionCorner{false, true}, CaptionCorner{true, true},
                                CaptionCorner{false, false}, CaptionCorner{true, false}}) {
    const RectF r = PanelCaptionRect(p, width, height, text, c.leftAligned, c.atTop);
    if (obstacles.Cover(r).Free()) return {r, c.leftAligned, false};
  }
  // Every corner hides something: the least hidden anywhere in between.
  const float w = home.right - home.left, h = home.bottom - home.top;
  const float x0 = p.LeftMargin + 10, x1 = static_cast<float>(width) - w - 10;
  const float y0 = p.TopMargin, y1 = static_cast<float>(height) - p.BottomMargin - 25;
  CaptionPlace best{home, preferred.leftAligned, true};
  if (x1 < x0 || y1 < y0) return best;
  CaptionCover least = obstacles.Cover(home);
  float nearest = 0;
  const auto steps = [](float from, float to) {
    std::vector<float> v;
    for (float t = from; t < to; t += 4) v.push_back(t);
    v.push_back(to);
    return v;
  };
  const std::vector<float> xs = steps(x0, x1), ys = steps(y0, y1);
  for (const float y : ys) {
    const std::vector<CaptionCover> row = obstacles.CoverRow(y, y + h, w, xs);
    for (size_t i = 0; i < xs.size(); ++i) {
      const float x = xs[i];
      const RectF r{x, y, x + w, y + h};
      const CaptionCover cover = row[i];
      const float d = (x - home.left) * (x - home.left) + (y - home.top) * (y - home.top);
      if (cover < least || (!(least < cover) && d < nearest)) {
        least = cover;
        nearest = d;
        best.rect = r;
        best.leftAligned = x + w / 2 < (x0 + x1 + w) / 2;
      }
    }
  }
  return best;
}

void DrawPlacedCaption(Canvas& canvas, int panel, std::string_view text, Argb colour,
                       const CaptionPlace& place) {
  if (panel < 1 || panel > kPanelCount) return;
  PanelCoords& p = Panel(panel);
  p.TextRect = place.rect;
  const float fontSize = canvas.FontSize();
  canvas.SetFontSize(20);
  if (place.backed) {
    // Behind the text as drawn, a little wider than it.
    const float tw = std::min(canvas.TextWidth(text), place.rect.right - place.rect.left);
    const float l = place.leftAligned ? place.rect.left : place.rect.right - tw;
    canvas.SetFillColor(p.BackColor);
    canvas.FillRoundRect({l - 4, place.rect.top - 1, l + tw + 4, place.rect.bottom + 1}, 3,
                         kCaptionBackingOpacity);
  }
  canvas.SetFillColor(colour);
  canvas.FillText(place.rect, text, place.leftAligned ? TextAlign::Leading : TextAlign::Trailing,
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

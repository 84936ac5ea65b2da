// Panel notes, captions and colour ramps shared by the painters, and the
// colour segments that show ignored sections in the full and zoom panels.
//
// Notes and captions draw on the canvas of the panel's bitmap (its size is
// the canvas size) and leave the panel's TextRect set to the text rectangle.
// All colours are opaque ARGB.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "drawing/canvas.h"
#include "drawing/panel_coords.h"

namespace ovn {

inline constexpr Argb kNoteGrey = 0xFF808080;
inline constexpr Argb kSilver = 0xFFC0C0C0;
// Colour the trace takes again after an ignored section.
inline constexpr Argb kIgnoredSectionTraceColor = 0xFF2F4F4F;
// Ignored sections that fit the colour segments of a panel (two per section).
inline constexpr int kMaxShownIgnoredSections = 32;

// A grey note ("No data") centred on the spike panel's bitmap.
void DrawSpikePanelNote(Canvas& canvas, std::string_view text);
// The same on the bitmap of plot box 1..4; other box numbers draw nothing.
void DrawPboxNote(Canvas& canvas, int box, std::string_view text);
// A 20-px caption in a corner of panel 1..7: left or right, top or bottom.
// The canvas's font size is restored afterwards.
void DrawPanelCaption(Canvas& canvas, int panel, std::string_view text, Argb colour,
                      bool leftAligned, bool atTop);
// The rectangle DrawPanelCaption fills for `text` on a bitmap `width` px
// wide and `height` px high.
RectF PanelCaptionRect(const PanelCoords& p, int width, int height, std::string_view text,
                       bool leftAligned, bool atTop);

struct CaptionCorner {
  bool leftAligned = false;
  bool atTop = true;
};

// What a caption's rectangle would hide: the marks (dots, crosses, event
// marks) it touches and the pixel columns in which a trace runs through it.
// Fewer marks always weigh more than less trace.
struct CaptionCover {
  int marks = 0;
  int columns = 0;
  bool Free() const { return marks == 0 && columns == 0; }
  bool operator<(const CaptionCover& o) const {
    return marks != o.marks ? marks < o.marks : columns < o.columns;
  }
};

// The traces and marks a painter drew in a panel, gathered so that a
// caption can find the place where it hides the least of them. Traces are
// kept as one vertical pixel span per column of the plot area (the span of
// the line segments that cross that column), so the search over many
// places costs no more than one pass over the samples.
class CaptionObstacles {
 public:
  explicit CaptionObstacles(const PanelCoords& p);
  // Sample k of values[first..last] drawn at (XPx(p, k), YPx(p, values[k])).
  void AddTrace(const float* values, int32_t first, int32_t last);
  // A straight line from a to b (pixels), as a painter drew it; the lines
  // of one obstacle set share one column table.
  void AddSegment(PointF a, PointF b);
  // A mark of `radius` px centred on the pixel (x, y).
  void AddMark(float x, float y, float radius);
  CaptionCover Cover(const RectF& r) const;
  // Cover of the rectangles {x, top, x + width, bottom} for each x of
  // `lefts`, equal to Cover of each; the trace columns of the row are
  // counted once, not once per rectangle.
  std::vector<CaptionCover> CoverRow(float top, float bottom, float width,
                                     const std::vector<float>& lefts) const;

 private:
  struct Span {
    float top = 0, bottom = -1;  // empty while bottom < top
    // Grows the span to hold lo .. hi (lo <= hi).
    void Take(float lo, float hi) {
      if (bottom < top) {
        top = lo;
        bottom = hi;
      } else {
        top = std::min(top, lo);
        bottom = std::max(bottom, hi);
      }
    }
  };
  struct Mark {
    float x, y, radius;
  };
  void Extend(std::vector<Span>& cols, float x0, float y0, float x1, float y1) const;
  int CountMarks(const RectF& r) const;
  // The first and last column of the plot area under r (last < first: none).
  void ColumnsUnder(const RectF& r, int& c0, int& c1) const;

  float left_ = 0;
  int width_ = 0;
  const PanelCoords* p_;
  std::vector<std::vector<Span>> traces_;
  int lines_ = -1;  // the entry of traces_ that AddSegment fills
  // Sorted by x at the first Cover after an AddMark, so that a cover looks
  // only at the marks of its columns: a caption with no free corner tries
  // every place of the panel, and a long mEPSC recording has thousands of
  // marks. The painters use one set on the GUI thread only.
  mutable std::vector<Mark> marks_;
  mutable bool marksSorted_ = true;
  float maxRadius_ = 0;
};

// Where a caption goes and whether it needs its own background.
struct CaptionPlace {
  RectF rect;
  bool leftAligned = false;
  bool backed = false;
};
// The first corner that hides nothing, `preferred` first, then top right,
// top left, bottom right and bottom left. When every corner hides
// something: the place within the plot area, on a 4-px grid, that hides the
// fewest marks and then the least trace (the nearest to `preferred` among
// equals), drawn on a background.
CaptionPlace PlaceCaption(const PanelCoords& p, int width, int height, std::string_view text,
                          CaptionCorner preferred, const CaptionObstacles& obstacles);
// DrawPanelCaption at a place PlaceCaption found. A backed caption lies on a
// rounded box of the panel's background colour, translucent enough that the
// trace beneath stays visible and opaque enough that the text reads over it.
void DrawPlacedCaption(Canvas& canvas, int panel, std::string_view text, Argb colour,
                       const CaptionPlace& place);
inline constexpr float kCaptionBackingOpacity = 0.8f;

// Ramp blue, cyan, yellow, red (channel maximum 192) over the spike counts
// 0..N of the I-V recording, N being the low byte of maxSpikeCount (the
// caller passes IVMaxSpikeCount). k >= N, and every k when N = 0, is red.
Argb SweepColor(int32_t k, int32_t maxSpikeCount);
// The same ramp with channel maximum 160, rounded half up, over count 0..max;
// count 0 is silver.
Argb RampColor(int32_t count, int32_t max);
// Signed intensity, darker as |v| approaches range: red for v > 0, blue for
// v < 0, black for 0 and for |v| >= range. Channels stay within 0..255.
Argb ScaleIntensity(float v, float range);

// Turns the ignored sections (view.IgnoredSections, view.IgnoredCount) into
// the colour segments of the full and zoom panels: silver from each start,
// colour from each end. Only the first 32 sections fit the 64 segments; the
// others are drawn in the trace colour.
void SetIgnoredSectionColors(Argb colour);

}  // namespace ovn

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

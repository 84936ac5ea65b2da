// The offscreen bitmaps of the panels: one per panel number 1..16, created
// with the main window (full-trace and zoom panels 2000 x 500, the others
// 500 x 500) and released when it closes. Each painter resizes its bitmap to
// its paint box, clears it to the panel's BackColor, draws, and the paint
// handler copies it onto the paint box. GUI thread only.
#pragma once

#include <array>
#include <memory>

#include "drawing/panel_coords.h"
#include "platform/qt_canvas.h"

namespace ovn {

struct PanelBitmapStore {
  std::array<std::unique_ptr<QtBitmap>, kPanelCount + 1> PanelBitmaps;  // 1..16
};

extern PanelBitmapStore panelBitmaps;

void CreatePanelBitmaps();
// Creates (or replaces) the bitmap of panel 1..16 at width x height. The main
// window creates each bitmap at its paint box's size when the panel is first
// drawn: filling 22 MB of bitmaps at their largest size costs about 0.2 s
// of page faults at start-up, and the first paint would resize them anyway.
void CreatePanelBitmap(int panel, int width, int height);
void ReleasePanelBitmaps();
// The bitmap of panel 1..16; null before CreatePanelBitmaps or for another number.
QtBitmap* PanelBitmap(int panel);

}  // namespace ovn

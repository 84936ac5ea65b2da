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
void ReleasePanelBitmaps();
// The bitmap of panel 1..16; null before CreatePanelBitmaps or for another number.
QtBitmap* PanelBitmap(int panel);

}  // namespace ovn

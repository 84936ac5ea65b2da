/*
 * Holds one bitmap per panel, numbered 1..kPanelCount, and creates, replaces, releases and looks
 * them up.
 */
#include "platform/panel_bitmaps.h"

namespace ovn {

PanelBitmapStore panelBitmaps;

void CreatePanelBitmaps() {
  for (int p = 1; p <= kPanelCount; ++p) {
    const bool wide = p == kFullPanel || p == kZoomPanel;
    // The full and zoom panels start at 2000 x 500, the others at 500 x 500.
    panelBitmaps.PanelBitmaps[p] = std::make_unique<QtBitmap>(wide ? 2000 : 500, 500);
  }
}

void CreatePanelBitmap(int panel, int width, int height) {
  if (panel < 1 || panel > kPanelCount) return;
  // Replacing resets the previous bitmap of that panel.
  panelBitmaps.PanelBitmaps[panel] = std::make_unique<QtBitmap>(width, height);
}

void ReleasePanelBitmaps() {
  for (auto& b : panelBitmaps.PanelBitmaps) b.reset();
}

QtBitmap* PanelBitmap(int panel) {
  if (panel < 1 || panel > kPanelCount) return nullptr;
  return panelBitmaps.PanelBitmaps[panel].get();
}

}  // namespace ovn

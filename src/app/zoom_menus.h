// The zoom-panel popups and the correction buttons in the main window: builds
// the items of popup_zoommepsc, popup_mepsccorr, popup_zoomiv and
// popup_zoomvc, connects them and "Del", "List", "Auto", "Reset" to the
// shell's commands (shell/zoom_commands.h) and shows their state afterwards.
// GUI thread only.
#pragma once

#include <QMenu>

namespace ovn {

class Tmainform;

// Builds the popup items and connects them and the four buttons.
void BuildZoomMenus(Tmainform& w);
// Check marks, enabled items and the buttons' look from the commands' state.
void SyncZoomMenus(Tmainform& w);
// The popup by name ("popup_zoomiv", "popup_zoomvc", "popup_mepsccorr", ...).
QMenu* ZoomMenu(Tmainform& w, const char* name);

}  // namespace ovn

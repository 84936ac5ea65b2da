/*
 * Gives NoWindowSettingsView an empty body for each view operation, so settings code can run with
 * no window. Writes, fills and messages are dropped. GetEditText answers an empty string and
 * GetWindowBounds answers false without touching the bounds. Because of this, TextShowsValue never
 * matches a text read back through this view, and shared-setting code falls back to EditValueText.
 */
#include "settings/settings_view.h"

namespace ovn {

void NoWindowSettingsView::SetEditText(std::string_view, const std::string&) {}
std::string NoWindowSettingsView::GetEditText(std::string_view) {
  return {};
}
void NoWindowSettingsView::SetChecked(std::string_view, bool) {}
void NoWindowSettingsView::SetComboIndex(std::string_view, int) {}
void NoWindowSettingsView::SetEnabled(std::string_view, bool) {}
void NoWindowSettingsView::SetVisible(std::string_view, bool) {}
void NoWindowSettingsView::SetCaption(std::string_view, const std::string&) {}
void NoWindowSettingsView::SetLabelColor(std::string_view, uint32_t) {}
void NoWindowSettingsView::SetSwatchColor(std::string_view, uint32_t) {}
void NoWindowSettingsView::FillCellTypeCombos() {}
void NoWindowSettingsView::ShowCorrCount(int32_t) {}
void NoWindowSettingsView::SetIgnoredSectionColors(uint32_t) {}
void NoWindowSettingsView::SetPlotAutoscale(int) {}
void NoWindowSettingsView::RecalcTraceYRange() {}
void NoWindowSettingsView::ShowMessage(const std::string&) {}
bool NoWindowSettingsView::GetWindowBounds(WindowBounds&) {
  return false;
}
void NoWindowSettingsView::SetWindowBounds(const WindowBounds&) {}

}  // namespace ovn

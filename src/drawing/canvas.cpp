/*
 * Estimates text width from character count and records every canvas call as a CanvasCall entry
 * holding the pen state current at that moment, so drawing code can be checked by counting or
 * filtering the entries by kind.
 */
#include "drawing/canvas.h"

#include "foundation/text.h"

namespace ovn {

float EstimatedTextWidth(std::string_view text, float fontSize) {
  // 8 px per character at font size 12, scaled linearly: five characters at size 18 take 60 px.
  return 8.0f * static_cast<float>(CharLength(text)) * fontSize / 12.0f;
}

CanvasCall& RecordingCanvas::Add(CallKind kind, float opacity) {
  CanvasCall& c = calls.emplace_back();
  c.kind = kind;
  // Each entry holds its own copy of the state, so later pen changes leave earlier entries as they
  // were.
  c.state = state_;
  c.opacity = opacity;
  return c;
}

void RecordingCanvas::DrawLine(PointF a, PointF b, float opacity) {
  CanvasCall& c = Add(CallKind::Line, opacity);
  c.a = a;
  c.b = b;
}

void RecordingCanvas::FillRect(const RectF& r, float opacity) {
  Add(CallKind::FillRect, opacity).rect = r;
}

void RecordingCanvas::FillRoundRect(const RectF& r, float radius, float opacity) {
  CanvasCall& c = Add(CallKind::FillRoundRect, opacity);
  c.rect = r;
  c.radius = radius;
}

void RecordingCanvas::FillEllipse(const RectF& r, float opacity) {
  Add(CallKind::FillEllipse, opacity).rect = r;
}

void RecordingCanvas::DrawEllipse(const RectF& r, float opacity) {
  Add(CallKind::DrawEllipse, opacity).rect = r;
}

void RecordingCanvas::FillPolygon(std::span<const PointF> points, float opacity) {
  Add(CallKind::FillPolygon, opacity).polygon.assign(points.begin(), points.end());
}

void RecordingCanvas::FillText(const RectF& r, std::string_view text, TextAlign horizontal,
                               TextAlign vertical, float opacity) {
  CanvasCall& c = Add(CallKind::FillText, opacity);
  c.rect = r;
  c.text = std::string(text);
  c.horizontal = horizontal;
  c.vertical = vertical;
}

void RecordingCanvas::DrawBitmap(const Bitmap& source, const RectF& src, const RectF& dst,
                                 float opacity) {
  CanvasCall& c = Add(CallKind::DrawBitmap, opacity);
  c.source = src;
  c.rect = dst;
  // Only the source bitmap's size is recorded, not its pixels.
  c.sourceWidth = source.Width();
  c.sourceHeight = source.Height();
}

void RecordingCanvas::Clear(Argb colour) {
  Add(CallKind::Clear, 1).clearColor = colour;
}

size_t RecordingCanvas::Count(CallKind kind) const {
  size_t n = 0;
  for (const CanvasCall& c : calls) n += (c.kind == kind);
  return n;
}

// Copies the matching calls in recording order; the recording itself is left unchanged.
std::vector<CanvasCall> RecordingCanvas::Only(CallKind kind) const {
  std::vector<CanvasCall> out;
  for (const CanvasCall& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

}  // namespace ovn

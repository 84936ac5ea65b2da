// The abstract canvas every painter draws on, and a canvas that records.
//
// Coordinates are pixels of the target bitmap, y growing downwards, as
// floats: a line meant to be crisp lies on floor(x) + 0.5. Colours are
// 32-bit ARGB (0xFF000000 is opaque black).
//
// The canvas is stateful like the platform canvas the painters were written
// for: stroke colour, width and dash, fill colour and font size are set once
// and stay in force for every later call until changed. Opacity is not
// state; every drawing call takes its own (1 = opaque).
//
// Lines and outlines use the stroke; rectangles, ellipses, polygons and text
// use the fill colour. Nothing is clipped except by the bitmap's edges.
//
// TextWidth measures one line in the current font: QtCanvas with the font's
// metrics, the recording and counting canvases by the painters' estimate of
// 8 px a character of the 12 px font (EstimatedTextWidth).
//
// RecordingCanvas keeps every call with its coordinates and the state in
// force, so tests can compare exact geometry without rendering. QtCanvas
// (platform/) renders onto a QImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovn {

using Argb = uint32_t;

struct PointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  friend bool operator==(const RectF&, const RectF&) = default;
};

enum class StrokeDash : uint8_t { Solid, Dash, Dot };
// Horizontal: Leading = left, Trailing = right. Vertical: Leading = top,
// Trailing = bottom.
enum class TextAlign : uint8_t { Leading, Center, Trailing };

struct CanvasState {
  Argb strokeColor = 0xFF000000;
  float strokeWidth = 1;
  StrokeDash dash = StrokeDash::Solid;
  Argb fillColor = 0xFF000000;
  float fontSize = 12;  // pixels of the bitmap
  bool fontBold = false;
  friend bool operator==(const CanvasState&, const CanvasState&) = default;
};

class Bitmap;

// The width of one line of text at 8 px a character of the 12 px font.
float EstimatedTextWidth(std::string_view text, float fontSize);

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  const CanvasState& State() const { return state_; }
  Argb StrokeColor() const { return state_.strokeColor; }
  float StrokeWidth() const { return state_.strokeWidth; }
  StrokeDash Dash() const { return state_.dash; }
  Argb FillColor() const { return state_.fillColor; }
  float FontSize() const { return state_.fontSize; }

  void SetStrokeColor(Argb c) { state_.strokeColor = c; }
  void SetStrokeWidth(float w) { state_.strokeWidth = w; }
  void SetDash(StrokeDash d) { state_.dash = d; }
  void SetFillColor(Argb c) { state_.fillColor = c; }
  void SetFontSize(float s) { state_.fontSize = s; }
  void SetFontBold(bool b) { state_.fontBold = b; }

  // Pixels of the bitmap one line of `text` takes in the current font.
  virtual float TextWidth(std::string_view text) const = 0;

  virtual void DrawLine(PointF a, PointF b, float opacity) = 0;
  virtual void FillRect(const RectF& r, float opacity) = 0;
  virtual void FillRoundRect(const RectF& r, float radius, float opacity) = 0;
  virtual void FillEllipse(const RectF& r, float opacity) = 0;  // inscribed in r
  virtual void DrawEllipse(const RectF& r, float opacity) = 0;
  virtual void FillPolygon(std::span<const PointF> points, float opacity) = 0;
  // One line of text, no word wrap, in the fill colour and the current font.
  virtual void FillText(const RectF& r, std::string_view text, TextAlign horizontal,
                        TextAlign vertical, float opacity) = 0;
  // Copies source rectangle src of the bitmap into dst (scaled when sizes differ).
  virtual void DrawBitmap(const Bitmap& source, const RectF& src, const RectF& dst,
                          float opacity) = 0;
  // Fills the whole bitmap with the colour, ignoring opacity and state.
  virtual void Clear(Argb colour) = 0;

 protected:
  CanvasState state_;
};

// An offscreen bitmap with its canvas: the panel bitmaps of the main window.
class Bitmap {
 public:
  virtual ~Bitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Resizes (contents become undefined; callers clear afterwards). The canvas
  // stays valid and keeps its state.
  virtual void SetSize(int width, int height) = 0;
  virtual Canvas& GetCanvas() = 0;
  // Writes the bitmap as a Windows BMP file. False when it could not be
  // written; an existing file is then left as it was.
  virtual bool SaveToFile(const std::string& path) = 0;
};

enum class CallKind : uint8_t {
  Line,
  FillRect,
  FillRoundRect,
  FillEllipse,
  DrawEllipse,
  FillPolygon,
  FillText,
  DrawBitmap,
  Clear
};

struct CanvasCall {
  CallKind kind = CallKind::Line;
  CanvasState state;  // the state in force when the call was made
  float opacity = 1;
  PointF a, b;          // Line
  RectF rect;           // rectangles, ellipses, text, bitmap destination
  RectF source;         // DrawBitmap
  int sourceWidth = 0;  // DrawBitmap: size of the source bitmap
  int sourceHeight = 0;
  float radius = 0;  // FillRoundRect
  std::vector<PointF> polygon;
  std::string text;
  TextAlign horizontal = TextAlign::Leading;
  TextAlign vertical = TextAlign::Leading;
  Argb clearColor = 0;  // Clear
};

class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(int width = 500, int height = 500) : width_(width), height_(height) {}

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  void DrawLine(PointF a, PointF b, float opacity) override;
  void FillRect(const RectF& r, float opacity) override;
  void FillRoundRect(const RectF& r, float radius, float opacity) override;
  void FillEllipse(const RectF& r, float opacity) override;
  void DrawEllipse(const RectF& r, float opacity) override;
  void FillPolygon(std::span<const PointF> points, float opacity) override;
  void FillText(const RectF& r, std::string_view text, TextAlign horizontal, TextAlign vertical,
                float opacity) override;
  void DrawBitmap(const Bitmap& source, const RectF& src, const RectF& dst, float opacity) override;
  void Clear(Argb colour) override;
  float TextWidth(std::string_view text) const override {
    return EstimatedTextWidth(text, state_.fontSize);
  }

  std::vector<CanvasCall> calls;

  size_t Count(CallKind kind) const;
  std::vector<CanvasCall> Only(CallKind kind) const;

 private:
  CanvasCall& Add(CallKind kind, float opacity);
  int width_;
  int height_;
};

// Counts calls without keeping them: for benchmarks of the painters' own work.
class CountingCanvas : public Canvas {
 public:
  explicit CountingCanvas(int width = 2000, int height = 500) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void DrawLine(PointF a, PointF b, float) override {
    ++count;
    sink += a.x + b.y;
  }
  void FillRect(const RectF& r, float) override {
    ++count;
    sink += r.left;
  }
  void FillRoundRect(const RectF& r, float, float) override {
    ++count;
    sink += r.left;
  }
  void FillEllipse(const RectF& r, float) override {
    ++count;
    sink += r.left;
  }
  void DrawEllipse(const RectF& r, float) override {
    ++count;
    sink += r.left;
  }
  void FillPolygon(std::span<const PointF> p, float) override {
    ++count;
    sink += p[0].x;
  }
  void FillText(const RectF& r, std::string_view, TextAlign, TextAlign, float) override { ++count; }
  void DrawBitmap(const Bitmap&, const RectF&, const RectF&, float) override { ++count; }
  void Clear(Argb) override { ++count; }
  float TextWidth(std::string_view text) const override {
    return EstimatedTextWidth(text, state_.fontSize);
  }

  int64_t count = 0;
  double sink = 0;  // keeps the coordinates alive in optimised builds

 private:
  int width_;
  int height_;
};

// An offscreen bitmap that records: lets drawing code that takes a Bitmap be
// tested without a platform. SaveToFile always fails.
class RecordingBitmap : public Bitmap {
 public:
  RecordingBitmap(int width, int height) : canvas_(width, height) {}
  int Width() const override { return canvas_.Width(); }
  int Height() const override { return canvas_.Height(); }
  void SetSize(int width, int height) override { canvas_.SetSize(width, height); }
  Canvas& GetCanvas() override { return canvas_; }
  RecordingCanvas& Recording() { return canvas_; }
  bool SaveToFile(const std::string&) override { return false; }

 private:
  RecordingCanvas canvas_;
};

}  // namespace ovn

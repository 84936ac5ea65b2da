// The canvas of the drawing kit on a QImage, and the offscreen bitmap that
// owns such an image.
//
// QtCanvas paints with one QPainter, anti-aliased (except the axis-parallel
// fills of FillRect, which meet seamlessly without it), begun on the first call
// and ended by End() (or when the canvas goes away): end it before the image
// is read, resized or saved. Stroke, fill, dash and font state live in the
// Canvas base and are applied at every call, so they persist between calls
// exactly as the painters expect. Text is drawn in the fill colour, one
// line, not clipped to its rectangle. GUI thread only (QFont needs the
// application object).
#pragma once

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "drawing/canvas.h"

namespace ovn {

class QtCanvas : public Canvas {
 public:
  explicit QtCanvas(QImage* image) : image_(image) {}
  ~QtCanvas() override { End(); }
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;

  int Width() const override { return image_->width(); }
  int Height() const override { return image_->height(); }
  void End();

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
  float TextWidth(std::string_view text) const override;

 private:
  QPainter& Painter();
  void UsePen(float opacity);    // stroke, no brush
  void UseBrush(float opacity);  // fill, no pen
  QImage* image_;
  std::unique_ptr<QPainter> painter_;
};

// An offscreen bitmap (Format_ARGB32_Premultiplied) with its canvas.
class QtBitmap : public Bitmap {
 public:
  QtBitmap(int width, int height);
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  // Resizes only when the size changes; the new image starts white.
  void SetSize(int width, int height) override;
  Canvas& GetCanvas() override { return canvas_; }
  // 24-bit BMP, written to a temporary file and renamed over the target, so
  // a failed save leaves an existing file untouched.
  bool SaveToFile(const std::string& path) override;
  // Any format QImage writes, chosen by the extension (the same safe write).
  bool SaveImage(const std::string& path);
  // The image with the canvas ended: everything drawn so far is in it.
  const QImage& Image();
  const QImage& ImageNoFlush() const { return image_; }

 private:
  QImage image_;
  QtCanvas canvas_;
};

}  // namespace ovn

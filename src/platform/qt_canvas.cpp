/*
 * Implements the drawing kit's canvas over a QImage with one QPainter begun on the first draw
 * call. Pen, brush, opacity and font are set from the Canvas state at each call that uses them.
 * QtBitmap owns the image and its canvas, and ends the painter before it resizes, returns or saves
 * the image. Saves convert to RGB32 and write through QSaveFile, which replaces the target only
 * when the whole write succeeds.
 */
#include "platform/qt_canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QSaveFile>
#include <QString>
#include <algorithm>

namespace ovn {

namespace {

// The Argb value is taken as a QRgb, in QRgb's 0xAARRGGBB layout, with alpha in the top byte.
QColor ToQColor(Argb c) {
  return QColor::fromRgba(static_cast<QRgb>(c));
}
// Built from two corners, so right < left gives a negative width: left 10 and right 4 give x 10
// and width -6. The callers that need a positive size call normalized().
QRectF ToQRect(const RectF& r) {
  return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

// Any dash value other than Dash or Dot draws a solid line.
Qt::PenStyle ToPenStyle(StrokeDash d) {
  switch (d) {
    case StrokeDash::Dash:
      return Qt::DashLine;
    case StrokeDash::Dot:
      return Qt::DotLine;
    default:
      return Qt::SolidLine;
  }
}

}  // namespace

// The painter stays active until End, so later calls reuse it along with the font FillText set on
// it; a new painter gets these render hints again.
QPainter& QtCanvas::Painter() {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(image_);
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
  }
  return *painter_;
}

float QtCanvas::TextWidth(std::string_view text) const {
  QFont font = painter_ ? painter_->font() : QFont();
  // Rounds half up and keeps at least 1 pixel, as FillText does: 11.5 gives 12, and 0.3 gives 1.
  // Being const, this never begins a painter; without one it measures with a default QFont.
  font.setPixelSize(std::max(1, static_cast<int>(state_.fontSize + 0.5f)));
  font.setBold(state_.fontBold);
  const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return static_cast<float>(QFontMetricsF(font).horizontalAdvance(line));
}

void QtCanvas::End() {
  if (painter_) {
    // Ending the painter releases the image; the next draw call begins a fresh painter with
    // default font and state.
    painter_->end();
    painter_.reset();
  }
}

void QtCanvas::UsePen(float opacity) {
  QPainter& p = Painter();
  QPen pen(ToQColor(state_.strokeColor));
  // A width of 0 would make QPen cosmetic (one pixel at any scale), so it is raised to 0.01.
  // Square caps extend each end by half the width.
  pen.setWidthF(std::max(0.01f, state_.strokeWidth));
  pen.setStyle(ToPenStyle(state_.dash));
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.setOpacity(opacity);
}

void QtCanvas::UseBrush(float opacity) {
  QPainter& p = Painter();
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(state_.fillColor));
  p.setOpacity(opacity);
}

void QtCanvas::DrawLine(PointF a, PointF b, float opacity) {
  UsePen(opacity);
  Painter().drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

void QtCanvas::FillRect(const RectF& r, float opacity) {
  // Axis-parallel fills are rasterised without anti-aliasing: neighbouring
  // cells of a heat map or colour strip then meet without faint seams, and a
  // rectangle on whole pixels covers exactly its pixels either way.
  QPainter& p = Painter();
  p.setOpacity(opacity);
  p.setRenderHint(QPainter::Antialiasing, false);
  // normalized() makes a rect whose corners are given swapped fill the same area. fillRect uses
  // the colour directly and leaves the pen and brush as they were.
  p.fillRect(ToQRect(r).normalized(), ToQColor(state_.fillColor));
  p.setRenderHint(QPainter::Antialiasing, true);
}

void QtCanvas::FillRoundRect(const RectF& r, float radius, float opacity) {
  UseBrush(opacity);
  Painter().drawRoundedRect(ToQRect(r).normalized(), radius, radius);
}

void QtCanvas::FillEllipse(const RectF& r, float opacity) {
  UseBrush(opacity);
  Painter().drawEllipse(ToQRect(r));
}

void QtCanvas::DrawEllipse(const RectF& r, float opacity) {
  UsePen(opacity);
  Painter().drawEllipse(ToQRect(r));
}

void QtCanvas::FillPolygon(std::span<const PointF> points, float opacity) {
  // Returns before Painter(), so an empty polygon begins no painter.
  if (points.empty()) return;
  UseBrush(opacity);
  QPolygonF poly;
  poly.reserve(static_cast<qsizetype>(points.size()));
  for (const PointF& pt : points) poly << QPointF(pt.x, pt.y);
  Painter().drawPolygon(poly);
}

void QtCanvas::FillText(const RectF& r, std::string_view text, TextAlign horizontal,
                        TextAlign vertical, float opacity) {
  QPainter& p = Painter();
  QFont font = p.font();
  font.setPixelSize(std::max(1, static_cast<int>(state_.fontSize + 0.5f)));
  font.setBold(state_.fontBold);
  const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  p.setFont(font);
  // QPainter draws text with the pen, so the fill colour is set as the pen.
  p.setPen(ToQColor(state_.fillColor));
  p.setBrush(Qt::NoBrush);
  p.setOpacity(opacity);
  // TextDontClip lets the text run past the rect, and the alignment flags pick which edge it grows
  // from.
  int flags = Qt::TextSingleLine | Qt::TextDontClip;
  flags |= horizontal == TextAlign::Leading  ? Qt::AlignLeft
           : horizontal == TextAlign::Center ? Qt::AlignHCenter
                                             : Qt::AlignRight;
  flags |= vertical == TextAlign::Leading  ? Qt::AlignTop
           : vertical == TextAlign::Center ? Qt::AlignVCenter
                                           : Qt::AlignBottom;
  p.drawText(ToQRect(r), flags, line);
}

void QtCanvas::DrawBitmap(const Bitmap& source, const RectF& src, const RectF& dst, float opacity) {
  const auto* qt = dynamic_cast<const QtBitmap*>(&source);
  // Non-Qt bitmaps are skipped, and so is drawing an image into itself (same pixel buffer).
  // ImageNoFlush leaves the source's canvas running.
  if (!qt || qt->ImageNoFlush().constBits() == image_->constBits()) return;
  QPainter& p = Painter();
  p.setOpacity(opacity);
  p.drawImage(ToQRect(dst), qt->ImageNoFlush(), ToQRect(src));
}

void QtCanvas::Clear(Argb colour) {
  QPainter& p = Painter();
  p.save();
  // Source mode replaces the pixels, alpha included, instead of blending over them. save/restore
  // returns the mode and opacity for later calls.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setOpacity(1);
  p.fillRect(QRect(0, 0, image_->width(), image_->height()), ToQColor(colour));
  p.restore();
}

QtBitmap::QtBitmap(int width, int height)
    : image_(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied),
      canvas_(&image_) {
  image_.fill(Qt::white);
}

void QtBitmap::SetSize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == image_.width() && height == image_.height()) return;
  // The painter must end before image_ is replaced, since it paints on the old image. The canvas
  // keeps pointing at the same image_ member.
  canvas_.End();
  image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::white);
}

const QImage& QtBitmap::Image() {
  canvas_.End();
  return image_;
}

namespace {

bool SaveSafely(const QImage& image, const std::string& path, const char* format) {
  // QSaveFile writes a temporary file and commit() renames it over the target; cancelWriting
  // discards it, so a failed save leaves the old file.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!image.convertToFormat(QImage::Format_RGB32).save(&file, format)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

bool QtBitmap::SaveImage(const std::string& path) {
  canvas_.End();
  // The extension is compared in lower case: "A.PNG" saves as PNG, and every other name, ".jpg"
  // included, saves as BMP.
  const QString name = QString::fromStdString(path).toLower();
  return SaveSafely(image_, path, name.endsWith(".png") ? "PNG" : "BMP");
}

// Always BMP, whatever the extension.
bool QtBitmap::SaveToFile(const std::string& path) {
  canvas_.End();
  return SaveSafely(image_, path, "BMP");
}

}  // namespace ovn

/*
 * Paints each panel's offscreen bitmap and passes mouse input to callbacks. PaintBox checks the
 * bitmap on every paint and calls render when it is missing or sized unlike the box. It then shows
 * the screen image if present, the bitmap otherwise, or white. PanelFrame re-lays out title bar,
 * Func button and box on every resize.
 */
#include "app/panel_frame.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/panel_bitmaps.h"

namespace ovn {

PaintBox::PaintBox(int panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  // The paint covers the whole box, so Qt skips erasing first; this is why a missing bitmap is
  // filled white rather than left undrawn.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QtBitmap* b = PanelBitmap(panel_);
  // The bitmap is fetched again after render, since rendering may create or replace it.
  if (render && (!b || b->Width() != width() || b->Height() != height())) {
    render(panel_);
    b = PanelBitmap(panel_);
  }
  if (!b) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  // The screen image takes precedence over the bitmap but is drawn only once a bitmap exists.
  if (screen) {
    p.drawImage(0, 0, screen->Image());
    return;
  }
  p.drawImage(0, 0, b->Image());
}

void PaintBox::mousePressEvent(QMouseEvent* event) {
  if (mouse) mouse(MouseKind::Press, event);
}

void PaintBox::mouseMoveEvent(QMouseEvent* event) {
  if (mouse) mouse(MouseKind::Move, event);
}

void PaintBox::mouseReleaseEvent(QMouseEvent* event) {
  if (mouse) mouse(MouseKind::Release, event);
}

PanelFrame::PanelFrame(const char* objectName, const char* paintBoxName, const char* funcName,
                       int panel, int bottomBar, QWidget* parent)
    : QFrame(parent), bottomBar_(bottomBar) {
  setObjectName(objectName);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  title_->setObjectName(QString(objectName) + "_title");
  title_->setAutoFillBackground(true);
  title_->setIndent(4);
  func_ = new QPushButton("Func", this);
  func_->setObjectName(funcName);
  box_ = new PaintBox(panel, this);
  box_->setObjectName(paintBoxName);
}

void PanelFrame::SetColour(unsigned argb) {
  const QColor c = QColor::fromRgba(argb);
  // A vertical gradient from the colour lightened by 25% at the top to the colour itself at the
  // bottom.
  title_->setStyleSheet(QString("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                "stop:0 %1, stop:1 %2); color: black;")
                            .arg(c.lighter(125).name(), c.name()));
}

void PanelFrame::SetTitle(const QString& text) {
  title_->setText(text);
}

void PanelFrame::resizeEvent(QResizeEvent*) {
  PlaceChildren();
}

void PanelFrame::PlaceChildren() {
  // For a 202 × 152 full panel, w = 200 and h = 150. The title spans 200 × 18 at (1, 1), Func
  // starts at x = 161, and the box gets 150 - 18 - 20 = 112 pixels of height, never below 0.
  const int w = width() - 2, h = height() - 2;
  // The title bar runs under the button; its text ends left of it (a title
  // longer than the room is cut there).
  title_->setGeometry(1, 1, w, kTitleHeight);
  title_->setContentsMargins(0, 0, kFuncWidth + 2, 0);
  func_->setGeometry(1 + w - kFuncWidth, 1, kFuncWidth, kTitleHeight);
  box_->setGeometry(1, 1 + kTitleHeight, w, std::max(h - kTitleHeight - bottomBar_, 0));
}

}  // namespace ovn

// A panel of the main window: a title bar in the task's colour with the
// panel's title and its "Func" button, and the paint box that shows the
// panel's offscreen bitmap. The main window places the frame; the frame
// places its own children. GUI thread only.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/qt_canvas.h"

namespace ovn {

// Shows the bitmap of one panel (1..16); paints nothing before it exists.
class PaintBox : public QWidget {
 public:
  PaintBox(int panel, QWidget* parent);
  int panel() const { return panel_; }
  // Called when a paint finds the bitmap missing or of another size than
  // the box: renders the panel's bitmap for the box's size.
  std::function<void(int panel)> render;
  // Mouse events of the box: press, move, release, in that order of kinds.
  enum class MouseKind { Press, Move, Release };
  std::function<void(MouseKind kind, QMouseEvent* event)> mouse;
  // The image shown on the box when its panel draws live overlays over the
  // copy of its bitmap (the full-trace and zoom panels); null otherwise.
  std::unique_ptr<QtBitmap> screen;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int panel_;
};

class PanelFrame : public QFrame {
 public:
  static constexpr int kTitleHeight = 18;
  // `bottomBar`: pixels kept free under the paint box (the full panel's scroll row).
  PanelFrame(const char* objectName, const char* paintBoxName, const char* funcName, int panel,
             int bottomBar, QWidget* parent);
  PaintBox* box() const { return box_; }
  QLabel* title() const { return title_; }
  QPushButton* func() const { return func_; }
  void SetTitle(const QString& text);
  // Colours the title bar with an ARGB colour.
  void SetColour(unsigned argb);
  int bottomBar() const { return bottomBar_; }
  // Places the title bar, the "Func" button and the paint box for the
  // frame's size (a hidden frame gets no resize event until it is shown).
  void PlaceChildren();
  static constexpr int kFuncWidth = 40;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PaintBox* box_;
  QLabel* title_;
  QPushButton* func_;
  int bottomBar_;
};

}  // namespace ovn

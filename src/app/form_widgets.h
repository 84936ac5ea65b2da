#pragma once
// The labels, push buttons and menu items the forms make by hand: each with
// its object name, text and (for the widgets) place.
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace ovn {

// Labels show their text as it is (a name like "<b>x</b>.abf" is not
// rendered as markup).
inline QLabel* Label(QWidget* parent, const QString& name, const QString& text, QRect r) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(name);
  l->setGeometry(r);
  return l;
}

// hint: the tool tip, if any.
inline QPushButton* Button(QWidget* parent, const char* name, const char* text, QRect r,
                           const char* hint = nullptr) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(hint);
  b->setGeometry(r);
  return b;
}

// A menu item, added at the end or in front of before.
inline QAction* MenuItem(QMenu* menu, const char* name, const char* caption, bool checkable = false,
                         QAction* before = nullptr) {
  auto* a = new QAction(caption, menu);
  a->setObjectName(name);
  a->setCheckable(checkable);
  if (before)
    menu->insertAction(before, a);
  else
    menu->addAction(a);
  return a;
}

}  // namespace ovn

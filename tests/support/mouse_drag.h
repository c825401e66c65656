// A drag made with the mouse as the user makes it: press, a first small move, a move past the drag distance, release.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

// Drags from `from` (in the viewport's coordinates) straight down, three drag distances away.
inline void drag_down_with_mouse(QWidget *viewport, QPoint from)
{
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  const QPoint away = from + QPoint(0, 3 * QApplication::startDragDistance());
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, from + QPoint(0, 1), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
}

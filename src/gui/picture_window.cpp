/*
 * Loads the picture once, from the compiled-in resources, so each repaint only draws the kept
 * pixmap.
 */
#include "gui/picture_window.h"

#include <QPainter>

namespace shell {

PictureWindow::PictureWindow() : m_picture(QStringLiteral(":/assets/title.jpg")) {}

void PictureWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), m_picture);
}

} // namespace shell

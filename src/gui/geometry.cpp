/*
 * Turns lengths in twips into pixels at the primary screen's logical resolution, which is asked
 * for afresh at every call, and centres windows on that screen.
 */
#include "gui/geometry.h"

#include "core/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace shell {

double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, 96 dots per inch stand in: 1440 twips, one inch, become 96 pixels.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

int px(int twips)
{
    return shell::twips::toPixels(twips, screenDpi());
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

QSize twipsSize(int width, int height)
{
    return QSize(px(width), px(height));
}

void centreOnPrimaryScreen(QWidget* window, const QSize& size)
{
    window->resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

} // namespace shell

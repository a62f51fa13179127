#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace shell {

// The windows' places and sizes, given in twips, as pixels of the primary screen.
int px(int twips);
QRect twipsRect(int left, int top, int width, int height);
QSize twipsSize(int width, int height);
double screenDpi();

// Places a window of the given size at the centre of the primary screen's work area.
void centreOnPrimaryScreen(QWidget* window, const QSize& size);

} // namespace shell

#pragma once

#include "gui/picture_window.h"

class QLabel;

// The About picture: borderless, without a task-bar button and without an owner, so it lives
// on its own beside the main window until a click on the picture closes it.
class frmonshow : public shell::PictureWindow {
    Q_OBJECT
public:
    frmonshow();

    QLabel* Label1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_leftPressed = false;
};

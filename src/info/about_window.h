#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The About picture: borderless, without a task-bar button and without an owner, so it lives
// on its own beside the main window until a click on the picture closes it.
class frmonshow : public QWidget {
    Q_OBJECT
public:
    frmonshow();

    QLabel* Label1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    bool m_leftPressed = false;
};

#pragma once

#include <QPixmap>
#include <QWidget>

namespace shell {

// A window whose face is the studio's picture (the splash and the About window), drawn at its
// own pixel size from the top-left corner; the window's edges clip it.
class PictureWindow : public QWidget {
    Q_OBJECT
protected:
    PictureWindow();
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace shell

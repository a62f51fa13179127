#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QTimer;

// The start-up picture: borderless, above every other window, for three seconds; then it
// opens the main window and closes itself.
class Form2 : public QWidget {
    Q_OBJECT
public:
    Form2();

    QLabel* Label5;
    QLabel* Label1;
    QTimer* Timer1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Timer1_Timer();

    QPixmap m_picture;
};

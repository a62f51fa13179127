#pragma once

#include "gui/picture_window.h"

class QLabel;
class QTimer;

// The start-up picture: borderless, above every other window, for three seconds; then it
// opens the main window and closes itself.
class Form2 : public shell::PictureWindow {
    Q_OBJECT
public:
    Form2();

    QLabel* Label5;
    QLabel* Label1;
    QTimer* Timer1;

private:
    void Timer1_Timer();
};

#include "gui/splash_window.h"

#include "gui/editor_window.h"
#include "gui/geometry.h"
#include "gui/label_styles.h"
#include "gui/task_bar.h"
#include "gui/window_instance.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

Form2::Form2()
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A splash window has no frame and no task-bar button; it stays above the others.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Qt leaves splash windows out of "last window closed"; this one must count, so closing
    // it before the main window appears ends the program.
    setAttribute(Qt::WA_QuitOnClose, true);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 128));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(pal);
    setAutoFillBackground(true);

    const QSize size = shell::twipsSize(6150, 4635);
    shell::centreOnPrimaryScreen(this, size);

    Label5 =
        shell::placeLabel(QStringLiteral("Label5"), QStringLiteral("希望你喜欢"),
                          shell::twipsRect(360, 3000, 5415, 255), this, shell::styleOverPicture);
    Label1 =
        shell::placeLabel(QStringLiteral("Label1"), QStringLiteral("KORVANE 工作室 出品"),
                          shell::twipsRect(3960, 4080, 2055, 255), this, shell::styleOverPicture);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // Qt's default coarse timer may fire 5 % early or late (2850 to 3150 ms); the splash is
    // meant to stand for three seconds.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    Timer1->start();

    shell::keepOffTaskBar(this);
}

void Form2::Timer1_Timer()
{
    Timer1->stop();
    shell::windows::showWindow<Form1>();
    close();
}

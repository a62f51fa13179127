#pragma once

#include <QApplication>
#include <QTimer>

namespace testing {

enum class Outcome { Ended, StillRunning };

// Runs the application's own event loop, as the program does, until Qt ends it because no
// window is shown any more, or until the time is up. (Qt only reports the last window closed
// from inside exec().)
inline Outcome runUntilQuit(int ms)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(0);
    });
    guard.start(ms);
    QApplication::exec();
    return timedOut ? Outcome::StillRunning : Outcome::Ended;
}

} // namespace testing

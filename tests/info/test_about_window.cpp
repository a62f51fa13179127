/*
 * Drives the About window as a user would, by triggering the main window's action and then sending
 * clicks and keys, and checks its look, its single instance and when it goes away. Each test
 * starts from showAbout(), which shows Form1, triggers the action and hands back the exposed
 * frmonshow. The windows are looked up program-wide, so cleanup() has to see both gone before the
 * next test or data row begins. Tests in which the window may be deleted hold it in a QPointer,
 * which turns null at that moment.
 */
#include "gui/about_window.h"
#include "gui/editor_window.h"
#include "gui/window_instance.h"
#include "support/run_until_quit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using shell::windows::existing;
using shell::windows::the;

namespace {
// Finds the action by object name, so the window opens by the program's own path. A failed QVERIFY
// leaves only this helper; the caller carries on and has to check what it gets.
void chooseAbout()
{
    auto* entry = the<Form1>().findChild<QAction*>(QStringLiteral("guanyumun"));
    QVERIFY(entry);
    entry->trigger();
}

// Scans Qt's list of top-level widgets, because existing() hands back a single pointer and could
// not reveal a second About window.
QList<frmonshow*> aboutWindows()
{
    QList<frmonshow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<frmonshow*>(w))
            found.append(about);
    return found;
}
} // namespace

using testing::runUntilQuit;
constexpr auto Ended = testing::Outcome::Ended;

class AboutWindow : public QObject {
    Q_OBJECT

    static frmonshow* showAbout()
    {
        shell::windows::showWindow<Form1>();
        chooseAbout();
        frmonshow* about = existing<frmonshow>();
        // Null stands both for a window that was not created and for one not exposed in time, so
        // callers check the result before using it.
        if (about && !QTest::qWaitForWindowExposed(about))
            return nullptr;
        return about;
    }

private Q_SLOTS:
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        // Deletion can wait for the event loop, so this keeps processing events until neither
        // window is found.
        QTRY_VERIFY(!existing<Form1>() && !existing<frmonshow>());
    }

    void looksAsDesigned()
    {
        frmonshow* about = showAbout();
        QVERIFY(about);
        QCOMPARE(about->size(), QSize(415, 312));
        QCOMPARE(about->windowType(), Qt::Tool); // no task-bar button
        QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(about->windowFlags() & Qt::WindowStaysOnTopHint));
        // A parent widget would delete the About window along with itself, and Qt does not count a
        // window with a transient parent when it decides whether the last one has closed.
        // outlivesMainWindow() depends on both being absent.
        QVERIFY(!about->parentWidget());
        QVERIFY(!about->windowHandle()->transientParent());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of tolerance absorbs the integer rounding in QRect::center().
        QVERIFY(qAbs(about->geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(about->geometry().center().y() - screen.center().y()) <= 1);

        QLabel* label = about->findChild<QLabel*>(QStringLiteral("Label1"));
        QCOMPARE(label, about->Label1);
        QCOMPARE(label->geometry(), QRect(288, 264, 169, 33));
        // The label runs past the window: its right edge is 288 + 169 - 1 = 456, while the
        // window's last column is 414.
        QVERIFY(label->geometry().right() >= about->width());
        QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));

        // The picture lies at its own size in the top-left corner, cut off by the right edge;
        // the label shows it through, and only its blue text is drawn over it.
        const QImage picture(QStringLiteral(":/assets/title.jpg"));
        QCOMPARE(picture.size(), QSize(417, 312));
        const QImage shot = about->grab().toImage();
        // Clipped to the window, the label covers x 288 to 414 and y 264 to 296, which is 127 by
        // 33 pixels.
        const QRect visibleLabel = label->geometry() & about->rect();
        int textPixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor seen = shot.pixelColor(x, y);
                const QColor under = picture.pixelColor(x, y);
                if (!visibleLabel.contains(x, y)) {
                    if (seen != under)
                        QFAIL(qPrintable(QStringLiteral("picture differs at %1,%2").arg(x).arg(y)));
                } else if (seen != under) {
                    ++textPixels;
                    // Blending pure blue over a pixel can only raise its blue and lower its red
                    // and green, so antialiased glyph edges pass too.
                    QVERIFY(seen.blue() >= under.blue() && seen.red() <= under.red() &&
                            seen.green() <= under.green());
                }
            }
        }
        QVERIFY(textPixels > 0);
        // Fewer than 127 * 33 / 2 = 2095 changed pixels means text was drawn, not a filled
        // background.
        QVERIFY(textPixels < visibleLabel.width() * visibleLabel.height() / 2);
    }

    void oneWindowOnly()
    {
        frmonshow* first = showAbout();
        QVERIFY(first);
        // Another window in front; About again brings the same window back to the front.
        the<Form1>().activateWindow();
        // Waits until the main window is really active; otherwise the last check could pass
        // without the About window ever having left the front.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(existing<Form1>()));
        chooseAbout();
        QCOMPARE(aboutWindows(), QList<frmonshow*>{first});
        QVERIFY(first->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(first));
    }

    void clicks_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("closes");
        auto row = [](const char* name, Qt::MouseButton button, QPoint at, bool closes) {
            QTest::newRow(name) << button << at << at << closes;
        };
        row("picture middle", Qt::LeftButton, {200, 150}, true);
        row("picture corner", Qt::LeftButton, {0, 0}, true);
        // One pixel outside the label, whose left edge is 288 and top edge 264; the next row does
        // the same for the top.
        row("just left of label", Qt::LeftButton, {287, 280}, true);
        row("just above label", Qt::LeftButton, {300, 263}, true);
        row("label", Qt::LeftButton, {300, 280}, false);
        row("label at right edge", Qt::LeftButton, {414, 296}, false);
        row("right button on picture", Qt::RightButton, {200, 150}, false);
        // Press and release differ only here: x 500 lies beyond the 415-pixel width, and such a
        // release must not count as a click.
        QTest::newRow("pressed on picture, released outside")
            << Qt::LeftButton << QPoint(200, 150) << QPoint(500, 150) << false;
    }

    void clicks()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, closes);
        QPointer<frmonshow> about = showAbout();
        QVERIFY(about);
        // Through the window system, so the click reaches whichever widget lies under it.
        QTest::mousePress(about->windowHandle(), button, {}, pressAt);
        QTest::mouseRelease(about->windowHandle(), button, {}, releaseAt);
        if (closes) {
            // The retry runs the event loop, which carries out the deferred deletion that clears
            // the QPointer.
            QTRY_VERIFY(!about);
            QVERIFY(!existing<frmonshow>());
            // The next About creates it afresh.
            chooseAbout();
            QVERIFY(existing<frmonshow>() && existing<frmonshow>()->isVisible());
        } else {
            // Input reaches the window at once and a close hides it at once; only the deletion
            // waits, for the events below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(about && about->isVisible());
        }
    }

    void keysDoNotClose()
    {
        QPointer<frmonshow> about = showAbout();
        QVERIFY(about);
        about->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(about.data()));
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_A})
            QTest::keyClick(about->windowHandle(), key);
        QTest::keyClick(about->windowHandle(), Qt::Key_F4, Qt::AltModifier);
        // Delivers any pending deletion now, so a window closed by one of the keys could not still
        // look alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about && about->isVisible());
    }

    void outlivesMainWindow()
    {
        QPointer<frmonshow> about = showAbout();
        QVERIFY(about);
        // Qt decides whether the program ends as the main window goes, saying so with
        // lastWindowClosed (from the program's own event loop only).
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QTimer gone;
        gone.setInterval(10);
        // Ends the loop once Form1 is gone, since with the About window still open Qt is not
        // expected to end it.
        connect(&gone, &QTimer::timeout, [] {
            if (!existing<Form1>())
                QCoreApplication::exit(0);
        });
        QTimer::singleShot(0, [&] {
            existing<Form1>()->close();
            gone.start();
        });
        QCOMPARE(runUntilQuit(3000), Ended);
        // Left running, the timer would end the second loop at once, because Form1 no longer
        // exists.
        gone.stop();
        QCOMPARE(lastClosed.count(), 0);
        QVERIFY(!existing<Form1>());
        QVERIFY(about && about->isVisible());

        QTimer::singleShot(50, [about] {
            QTest::mouseClick(about->windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
        });
        // Nothing in this test calls exit() any more, so the loop has to end through the click
        // closing the last window.
        QCOMPARE(runUntilQuit(3000), Ended);
        QTRY_VERIFY(!about);
    }
};

QTEST_MAIN(AboutWindow)
#include "test_about_window.moc"

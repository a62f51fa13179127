/*
 * Tests the splash and the life of windows held one per type. existing looks a window up without
 * creating it, the creates it hidden on first use, and showWindow shows it; closing destroys it,
 * so a later use gets a fresh one. The tests share one process and these windows, which is why
 * cleanup closes everything after each test and waits until they are gone. Where the end of the
 * program matters, a timer queued beforehand closes a window while runUntilQuit runs the event
 * loop.
 */
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/splash_window.h"
#include "gui/window_instance.h"
#include "support/run_until_quit.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using shell::windows::existing;
using shell::windows::the;

// A stand-in for the windows that later come and go beside the main window.
using testing::runUntilQuit;
constexpr auto Ended = testing::Outcome::Ended;
constexpr auto StillRunning = testing::Outcome::StillRunning;

class Probe : public QWidget {
    Q_OBJECT
public:
    Probe() { setAttribute(Qt::WA_DeleteOnClose); }
};

class StartAndInstances : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        // WA_DeleteOnClose deletes through the event loop, not inside close(), so the check is
        // retried while events run.
        QTRY_VERIFY(!existing<Form1>() && !existing<Form2>() && !existing<Probe>());
    }

    void splashLooksAsDesigned()
    {
        Form2& splash = shell::windows::showWindow<Form2>();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // 6150 by 4635 twips at 96 pixels an inch, which is 15 twips a pixel.
        QCOMPARE(splash.size(), QSize(410, 309));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(splash.windowType(), Qt::SplashScreen); // no task-bar button
        QCOMPARE(splash.palette().color(QPalette::Window), QColor(255, 255, 128));
        QCOMPARE(splash.Label5->text(), QStringLiteral("希望你喜欢"));
        QCOMPARE(splash.Label5->geometry(), QRect(24, 200, 361, 17));
        QCOMPARE(splash.Label1->geometry(), QRect(264, 272, 137, 17));
        for (QLabel* l : {splash.Label5, splash.Label1})
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(splash.Timer1->interval(), 3000);
        QVERIFY(splash.Timer1->isSingleShot() && splash.Timer1->isActive());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of difference is allowed, since centring an odd size in an even one has to
        // round.
        QVERIFY(qAbs(splash.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(splash.geometry().center().y() - screen.center().y()) <= 1);

        // The picture is painted from the top-left corner: its top-left pixel is not the
        // yellow background.
        const QImage shot = splash.grab().toImage();
        QVERIFY(shot.pixelColor(1, 1) != QColor(255, 255, 128));
    }

    void splashHandsOverToMainWindow()
    {
        QPointer<Form2> splash = &shell::windows::showWindow<Form2>();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        // A click must neither dismiss the splash nor bring the main window up early.
        QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(splash && splash->isVisible());
        QVERIFY(!existing<Form1>());

        // The splash's timer runs 3000 ms, so this limit leaves two seconds for the main window to
        // appear.
        QTRY_VERIFY_WITH_TIMEOUT(existing<Form1>() && existing<Form1>()->isVisible(), 5000);
        QTRY_VERIFY(!splash);
        QVERIFY(!existing<Form2>());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(existing<Form1>()));
    }

    void closingSplashEarlyEndsProgram()
    {
        shell::windows::showWindow<Form2>();
        // Queued before the loop starts and due long before the 3000 ms splash timer, so the main
        // window does not exist yet. The limit of 6000 below outlasts that timer.
        QTimer::singleShot(100, [] { existing<Form2>()->close(); });
        QCOMPARE(runUntilQuit(6000), Ended);
        QVERIFY(!existing<Form1>());
        QVERIFY(!existing<Form2>());
    }

    void createdOnUseDestroyedOnClose()
    {
        QVERIFY(!existing<Form1>());
        // Reading a control of a window that does not exist creates it, hidden.
        QCOMPARE(the<Form1>().Text1->text(), QString());
        QPointer<Form1> first = existing<Form1>();
        QVERIFY(first && !first->isVisible());
        QCOMPARE(&the<Form1>(), first.data());

        shell::windows::showWindow<Form1>();
        // The text marks this window: the empty text read at the end shows that a new one was made
        // and this one not brought back.
        first->Text1->setText(QStringLiteral("x"));
        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(!existing<Form1>());
        QCOMPARE(the<Form1>().Text1->text(), QString());
    }

    void mainWindowCloseDisposesHiddenWindowsOnly()
    {
        shell::windows::showWindow<Form1>();
        QPointer<Probe> hidden = &the<Probe>();
        QVERIFY(!hidden->isVisible());
        QTimer::singleShot(50, [] { existing<Form1>()->close(); });
        // A hidden window never keeps the program alive.
        QCOMPARE(runUntilQuit(3000), Ended);
        QTRY_VERIFY(!hidden);

        // The opposite case: a second shown window keeps the program running after the main one
        // closes, until it is closed too. The limit of 500 is short because this run is expected
        // to use it up.
        shell::windows::showWindow<Form1>();
        QPointer<Probe> shown = &shell::windows::showWindow<Probe>();
        QTimer::singleShot(50, [] { existing<Form1>()->close(); });
        QCOMPARE(runUntilQuit(500), StillRunning);
        QVERIFY(shown && shown->isVisible());
        QTimer::singleShot(50, [shown] { shown->close(); });
        QCOMPARE(runUntilQuit(3000), Ended);
    }
};

QTEST_MAIN(StartAndInstances)
#include "test_start_and_instances.moc"

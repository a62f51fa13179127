// Windows only, on the real windows platform (under Wine on an X server of its own): the
// program as a user meets it. The splash, then the main window, of the real program; Open and
// Save through Windows' own file dialog, driven as a user would (a name typed in its field, OK
// pressed); Run starting an IDE whose path holds a space and Chinese characters; the end of
// the session keeping the panes.
#include "core/ide_setting.h"
#include "core/kept_copies.h"
#include "core/sectioned_source.h"
#include "gui/app.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/session_end.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"
#include "support/message_catcher.h"
#include "support/opened_panes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <windows.h>

using shell::windows::existing;

namespace {
struct Shown {
    HWND window;
    QString title;
    QString className;
    QSize size;
};

BOOL CALLBACK collect(HWND window, LPARAM into)
{
    auto* found = reinterpret_cast<std::pair<DWORD, QList<Shown>*>*>(into);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != found->first || !IsWindowVisible(window))
        return TRUE;
    wchar_t title[256] = {};
    wchar_t name[256] = {};
    GetWindowTextW(window, title, 256);
    GetClassNameW(window, name, 256);
    RECT r{};
    GetWindowRect(window, &r);
    found->second->append({window, QString::fromWCharArray(title), QString::fromWCharArray(name),
                           QSize(int(r.right - r.left), int(r.bottom - r.top))});
    return TRUE;
}

// The shown top-level windows of a process.
QList<Shown> shownWindowsOf(DWORD pid)
{
    QList<Shown> list;
    std::pair<DWORD, QList<Shown>*> into{pid, &list};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&into));
    return list;
}

BOOL CALLBACK firstEdit(HWND child, LPARAM into)
{
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (QString::fromWCharArray(name).compare(u"Edit", Qt::CaseInsensitive) == 0 &&
        IsWindowVisible(child) && IsWindowEnabled(child)) {
        *reinterpret_cast<HWND*>(into) = child;
        return FALSE;
    }
    return TRUE;
}

// Answers Windows' file dialog when it shows: the path typed into its name field, then OK.
// True once it was answered.
bool answerFileDialog(const QString& path)
{
    for (const Shown& s : shownWindowsOf(GetCurrentProcessId())) {
        if (s.className != QLatin1String("#32770"))
            continue;
        HWND edit = nullptr;
        EnumChildWindows(s.window, firstEdit, reinterpret_cast<LPARAM>(&edit));
        if (!edit)
            continue;
        const QString native = QDir::toNativeSeparators(path);
        SendMessageW(edit, WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(reinterpret_cast<const wchar_t*>(native.utf16())));
        SendMessageW(s.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(s.window, IDOK)));
        return true;
    }
    return false;
}

// Clicks the button; the file dialog it opens is answered with the path.
bool clickThroughDialog(QPushButton* button, const QString& path)
{
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!answered && answerFileDialog(path))
            answered = true;
    });
    poll.start(200);
    QTest::mouseClick(button, Qt::LeftButton);
    poll.stop();
    return answered;
}
} // namespace

class WindowsDesktop : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    Form1* showForm()
    {
        Form1* form = &shell::windows::showWindow<Form1>();
        return QTest::qWaitForWindowExposed(form) ? form : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
        shell::identifyApplication();
        shell::keepPanesWhenTheSessionEnds();
        shell::testing::setUseNativeDialogs(true);
    }
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QTRY_VERIFY(!existing<Form1>());
    }

    // The real program: its splash alone first, the main window three seconds later; closing
    // it ends the program.
    void splashThenMainWindow()
    {
        QProcess program;
        program.start(QStringLiteral(KORVANE_BINARY), {});
        QVERIFY(program.waitForStarted());
        const auto pid = DWORD(program.processId());
        QElapsedTimer clock;
        clock.start();
        qint64 splashAt = -1, mainAt = -1;
        HWND main = nullptr;
        while (clock.elapsed() < 20000 && !main) {
            for (const Shown& s : shownWindowsOf(pid)) {
                if (s.size == QSize(410, 309) && splashAt < 0)
                    splashAt = clock.elapsed();
                if (s.title == shell::mainCaption()) {
                    mainAt = clock.elapsed();
                    main = s.window;
                }
            }
            QTest::qWait(50);
        }
        QVERIFY2(splashAt >= 0, "no splash was shown");
        QVERIFY2(main, "no main window was shown");
        QVERIFY2(mainAt - splashAt >= 2500, qPrintable(QString::number(mainAt - splashAt)));
        PostMessageW(main, WM_CLOSE, 0, 0);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Open and Save as the user does them, through Windows' own dialog.
    void openAndSaveThroughTheSystemDialog()
    {
        const QString opened = m_dir.filePath(QStringLiteral("作业 一.pas"));
        QVERIFY(!document::writeSectionedSource(opened, QStringLiteral("var a: integer;"),
                                                QStringLiteral("begin\r\n  a := 1;\r\nend."))
                     .failed());
        Form1* form = showForm();
        QVERIFY(form);
        MessageCatcher messages;
        QVERIFY(clickThroughDialog(form->C1[1], opened));
        QTRY_COMPARE(form->Text1->text(), QStringLiteral("var a: integer;"));
        QCOMPARE(form->Text2->text(), QStringLiteral("begin\r\n  a := 1;\r\nend."));

        form->C1[0]->click(); // New: no name, so Save asks for one
        form->Text1->setText(QStringLiteral("var b;"));
        form->Text2->setText(QStringLiteral("end."));
        const QString saved = m_dir.filePath(QStringLiteral("作业 二.pas"));
        QVERIFY(clickThroughDialog(form->C1[2], saved));
        QTRY_VERIFY(QFile::exists(saved));
        const testing::OpenedPanes back = testing::readAsOpen(saved);
        QCOMPARE(back.declaration, QStringLiteral("var b;"));
        QCOMPARE(back.mainText, QStringLiteral("end."));
        QVERIFY(!form->savemun->isEnabled());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
    }

    // Run starts the IDE at a path with a space and Chinese characters, with the run file as
    // its one argument; a console IDE in a console of its own.
    void runStartsTheIdeAtAChinesePath()
    {
        const QString folder = m_dir.filePath(QStringLiteral("假 IDE 目录"));
        const QString log = m_dir.filePath(QStringLiteral("log"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(log));
        const QString ide = QDir::toNativeSeparators(folder + QStringLiteral("/假的 ide.exe"));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_IDE), ide));
        qputenv("FAKE_IDE_LOG_DIR", QFile::encodeName(log));
        QVERIFY(!ide::storeIdePath(ide).failed());

        Form1* form = showForm();
        QVERIFY(form);
        form->Text1->setText(QStringLiteral("var a;"));
        form->Text2->setText(QStringLiteral("begin end."));
        MessageCatcher messages;
        form->C1[3]->click();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(log).entryList({QStringLiteral("*.args")}).size(), 1, 15000);
        QFile args(log + QLatin1Char('/') + QDir(log).entryList({QStringLiteral("*.args")})[0]);
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QString runFile = QDir::toNativeSeparators(qEnvironmentVariable("LOCALAPPDATA") +
                                                         QStringLiteral("/korvane/defu.pas"));
        QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("1\n") + runFile + u'\n');
        const testing::OpenedPanes written = testing::readAsOpen(runFile);
        QCOMPARE(written.mainText, QStringLiteral("begin end."));
        // A console program, so it was given a console window of its own.
        QFile console(QString(args.fileName()).replace(u".args"_qs, u".console"_qs));
        QVERIFY(console.open(QIODevice::ReadOnly));
        QCOMPARE(console.readAll(), QByteArray("1"));
    }

    // Logging off asks every program whether the session may end: the panes are kept first.
    void endOfSessionKeepsThePanes()
    {
        Form1* form = showForm();
        QVERIFY(form);
        form->Text1->setText(QStringLiteral("var 会话;"));
        form->Text2->setText(QStringLiteral("end."));
        const QString kept = document::kept::folder();
        const qsizetype before = QDir(kept).entryList(QDir::Files).size();
        SendMessageW(HWND(form->winId()), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        const QStringList copies = QDir(kept).entryList(QDir::Files, QDir::Time);
        QCOMPARE(copies.size(), before + 1);
        const testing::OpenedPanes copy = testing::readAsOpen(kept + QLatin1Char('/') + copies[0]);
        QCOMPARE(copy.declaration, QStringLiteral("var 会话;"));
    }
};

QTEST_MAIN(WindowsDesktop)
#include "test_windows_desktop.moc"

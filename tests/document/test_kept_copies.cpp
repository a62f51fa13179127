#include "dialog_helpers.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"
#include "support/opened_panes.h"
#ifndef Q_OS_WIN
#include "faults/fault_env.h"
#include "support/xvfb_display.h"
#endif

#include "core/code_page.h"
#include "core/kept_copies.h"
#include "core/private_folder.h"
#include "core/sectioned_source.h"
#include "gui/editor_window.h"
#include "gui/session_end.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <optional>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

using shell::windows::existing;

namespace {

// The variable that names the folder above the copies': on Windows the local application data.
#ifdef Q_OS_WIN
const char kStateHome[] = "LOCALAPPDATA";
#else
const char kStateHome[] = "XDG_STATE_HOME";
#endif

// Characters no 8-bit code page holds all of: the copy must keep them whatever the system's.
const QString kDecl = QStringLiteral("program p;\r\nvar s: string; { 成绩 Ω 😀 }");
const QString kMain = QStringLiteral("begin\r\n  s := '你好';\r\nend.");

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System);
}

#ifndef Q_OS_WIN
// The child: an editor with text in its panes and the session-end handling the program
// installs, running its event loop until something ends it.
int editorRole(const QStringList&)
{
    shell::keepPanesWhenTheSessionEnds();
    Form1& form = shell::windows::showWindow<Form1>();
    form.Text1->setText(kDecl);
    form.Text2->setText(kMain);
    std::puts("ready");
    std::fflush(stdout);
    const int rc = QApplication::exec();
    shell::windows::disposeAll();
    return rc;
}
const bool registered = (faults::registerChildRole(QStringLiteral("editor"), editorRole), true);
#endif

} // namespace

class KeptCopies : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> state;
    std::unique_ptr<QTemporaryDir> files;
    bool locked = false;
    QString keptDir() const { return state->filePath(QStringLiteral("korvane/kept")); }
    QString file(const char* name) const { return files->filePath(QString::fromUtf8(name)); }

    Form1* showForm()
    {
        Form1* form = &shell::windows::showWindow<Form1>();
        if (!QTest::qWaitForWindowExposed(form))
            return nullptr;
        return form;
    }
    static void fill(Form1* form, const QString& decl = kDecl, const QString& main = kMain)
    {
        form->Text1->setText(decl);
        form->Text2->setText(main);
    }
    void compareCopy(const QString& name, const QString& decl, const QString& main)
    {
        const QString path = keptDir() + QLatin1Char('/') + name;
        QVERIFY(fixtures::readAll(path).startsWith("\xEF\xBB\xBF"));
        const testing::OpenedPanes read = testing::readAsOpen(path);
        QVERIFY(read.ok());
        QCOMPARE(read.declaration, decl);
        QCOMPARE(read.mainText, main);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The session-end handling, as the program installs it at start.
        shell::keepPanesWhenTheSessionEnds();
    }
    void init()
    {
        state = std::make_unique<QTemporaryDir>();
        files = std::make_unique<QTemporaryDir>();
        QVERIFY(state->isValid() && files->isValid());
        qputenv(kStateHome, QFile::encodeName(state->path()));
#ifdef Q_OS_WIN
        // Saves on the way hold characters no ANSI code page has; the copies are UTF-8 anyway.
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
#endif
        QVERIFY(!existing<Form1>());
        QVERIFY(!document::writeSectionedSource(file("other.pas"), QStringLiteral("var other;"),
                                                QStringLiteral("end."))
                     .failed());
    }
    void cleanup()
    {
        shell::testing::setDialogAnswerer({});
        document::codepage::testing::setSystemCodePageOverride({});
        if (existing<Form1>())
            existing<Form1>()->close();
        QTRY_VERIFY(!existing<Form1>());
        if (locked)
            fixtures::lockFolder(keptDir(), false);
        locked = false;
        qunsetenv(kStateHome);
    }

    void theFolderFollowsTheStateHome()
    {
        QCOMPARE(document::kept::folder(), keptDir());
#ifndef Q_OS_WIN
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(document::kept::folder(),
                 QDir::homePath() + QStringLiteral("/.local/state/korvane/kept"));
#endif
    }

    // Each way the text goes leaves exactly one copy holding both panes as they were, in a
    // private folder, whatever the system code page.
    void eachTriggerKeepsOneCopy_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("new") << "new";
        QTest::newRow("open replacing the panes") << "open";
        QTest::newRow("closing the window") << "close";
        QTest::newRow("the application quitting") << "quit";
    }
    void eachTriggerKeepsOneCopy()
    {
        QFETCH(QString, trigger);
        document::codepage::testing::setSystemCodePageOverride("ISO-8859-1");
        Form1* form = showForm();
        QVERIFY(form);
        fill(form);
        ScriptedDialogs dialogs;
        dialogs.choose(file("other.pas"));
        MessageCatcher messages;

        if (trigger == QLatin1String("new")) {
            form->C1[0]->click();
        } else if (trigger == QLatin1String("open")) {
            form->C1[1]->click();
            QCOMPARE(form->Text1->text(), QStringLiteral("var other;"));
        } else if (trigger == QLatin1String("close")) {
            form->close();
            QTRY_VERIFY(!existing<Form1>());
        } else {
            // exit() rather than quit(), which would close the window first.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QApplication::exec();
        }

        QVERIFY(messages.texts().isEmpty());
        const QStringList copies = entriesOf(keptDir());
        QCOMPARE(copies.size(), 1);
        QVERIFY(copies[0].endsWith(QLatin1String(".pas")));
        compareCopy(copies[0], kDecl, kMain);
#ifndef Q_OS_WIN
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(keptDir()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
#endif

        // The same text goes again (New's undo, then closing): it is kept already.
        if (existing<Form1>()) {
            if (trigger == QLatin1String("new")) {
                form->Text1->undo();
                form->Text2->undo();
                QCOMPARE(form->Text1->text(), kDecl);
            }
            form->close();
            QTRY_VERIFY(!existing<Form1>());
            QCOMPARE(entriesOf(keptDir()).size(), 1);
        }
    }

    // Text that a file holds as it is, or no text at all, loses nothing when it goes.
    void keptOnlyWhenChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("copies");
        QTest::newRow("fresh window") << "" << 0;
        QTest::newRow("opened, unchanged") << "open" << 0;
        QTest::newRow("opened, typed and undone") << "open,type,undo" << 0;
        QTest::newRow("opened, typed") << "open,type" << 1;
        QTest::newRow("saved, unchanged") << "fill,save" << 0;
        QTest::newRow("saved, typed") << "fill,save,type" << 1;
        QTest::newRow("save failed") << "fill,bad-save" << 1;
        QTest::newRow("emptied by hand") << "fill,empty" << 0;
    }
    void keptOnlyWhenChanged()
    {
        QFETCH(QString, before);
        QFETCH(int, copies);
        Form1* form = showForm();
        QVERIFY(form);
        ScriptedDialogs dialogs;
        MessageCatcher messages;
        for (const QString& step : before.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("open")) {
                dialogs.choose(file("other.pas"));
                form->open->trigger();
            } else if (step == QLatin1String("type")) {
                form->Text2->setFocus();
                QTest::keyClicks(form->Text2, QStringLiteral("x"));
            } else if (step == QLatin1String("undo")) {
                form->Text2->undo();
            } else if (step == QLatin1String("fill")) {
                fill(form);
            } else if (step == QLatin1String("save")) {
                dialogs.choose(file("saved.pas"));
                form->savemun->trigger();
            } else if (step == QLatin1String("bad-save")) {
                dialogs.choose(file("no-such-folder/saved.pas"));
                form->savemun->trigger();
                messages.clear();
            } else if (step == QLatin1String("empty")) {
                fill(form, QString(), QString());
            }
        }
        const QString decl = form->Text1->text();
        const QString main = form->Text2->text();
        form->C1[0]->click();
        form->close();
        QTRY_VERIFY(!existing<Form1>());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
        const QStringList kept = entriesOf(keptDir());
        QCOMPARE(kept.size(), copies);
        if (copies)
            compareCopy(kept[0], decl, main);
    }

    // An Open that reads no file leaves the panes as they are: nothing is discarded.
    void openThatReadsNothingKeepsNothing()
    {
        Form1* form = showForm();
        QVERIFY(form);
        fill(form);
        ScriptedDialogs dialogs;
        dialogs.cancel();
        dialogs.choose(file("missing.pas"));
        MessageCatcher messages;
        form->open->trigger();
        form->open->trigger();
        QCOMPARE(messages.texts().size(), 1); // the missing file, as ever
        QCOMPARE(form->Text1->text(), kDecl);
        QVERIFY(entriesOf(keptDir()).isEmpty());
    }

    // Copies made in the same second get a number; the newest 50 stay, by the order they
    // were written, even when the clock has gone back; other files are left alone.
    void theNewestFiftyStay()
    {
        namespace kept = document::kept;
        const QDateTime second(QDate(2026, 12, 22), QTime(14, 3, 7));
        QVERIFY(!document::ensurePrivateFolder(keptDir()).failed());
        QVERIFY(fixtures::writeBytes(keptDir() + QStringLiteral("/notes.txt"), "mine"));
        QStringList written;
        for (int i = 1; i <= 51; ++i) {
            const kept::Result r = kept::keep(QStringLiteral("var v%1;").arg(i), QString(), second);
            QVERIFY(r.ok());
            written.append(QFileInfo(r.path).fileName());
            QCOMPARE(r.removed, i <= 50 ? QStringList() : QStringList{written[0]});
        }
        QCOMPARE(written[0], QStringLiteral("2026-12-22_14-03-07.pas"));
        QCOMPARE(written[1], QStringLiteral("2026-12-22_14-03-07-2.pas"));
        QCOMPARE(written[50], QStringLiteral("2026-12-22_14-03-07-51.pas"));

        // Written in the same instant as far as the file system can tell: the number decides,
        // "-2" before "-10".
        const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
        for (qsizetype i = 1; i < written.size(); ++i) {
            QFile f(keptDir() + QLatin1Char('/') + written[i]);
            QVERIFY(f.open(QIODevice::ReadWrite) &&
                    f.setFileTime(earlier, QFileDevice::FileModificationTime));
        }
        // The clock an hour back: the copies made then are still the newest ones.
        const kept::Result back =
            kept::keep(QStringLiteral("var back;"), QString(), second.addSecs(-3600));
        QVERIFY(back.ok());
        QCOMPARE(back.removed, QStringList{written[1]});
        const kept::Result backAgain =
            kept::keep(QStringLiteral("var again;"), QString(), second.addSecs(-3599));
        QVERIFY(backAgain.ok());
        QCOMPARE(backAgain.removed, QStringList{written[2]});

        const QStringList left = entriesOf(keptDir());
        QCOMPARE(left.size(), 51);
        QVERIFY(left.contains(QStringLiteral("notes.txt")));
        QVERIFY(left.contains(QStringLiteral("2026-12-22_13-03-07.pas")));
        QVERIFY(left.contains(QStringLiteral("2026-12-22_13-03-08.pas")));
        QVERIFY(left.contains(written[3]));
        compareCopy(written[50], QStringLiteral("var v51;"), QString());
    }

#ifndef Q_OS_WIN
    // A folder that is not the user's private one is refused, and nothing is written; the
    // commands go on as ever and nobody is told.
    void badFolderWritesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<document::FailureKind>("kind");
        QTest::newRow("a symbolic link") << "link" << document::FailureKind::FolderIsLink;
        QTest::newRow("another user's") << "foreign" << document::FailureKind::FolderOfOtherUser;
        QTest::newRow("open to the group") << "group" << document::FailureKind::FolderOpenToOthers;
        QTest::newRow("open to others") << "others" << document::FailureKind::FolderOpenToOthers;
        QTest::newRow("a file") << "file" << document::FailureKind::NotAFolder;
        QTest::newRow("takes no files") << "locked" << document::FailureKind::System;
    }
    void badFolderWritesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(document::FailureKind, kind);
        if (fault == QLatin1String("foreign") && faults::nobodyUid() < 0)
            QSKIP("giving a folder to another user needs root and a user \"nobody\"");

        const QByteArray native = QFile::encodeName(keptDir());
        const QString elsewhere = files->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(QFileInfo(keptDir()).absolutePath()));
        QString watched = keptDir();
        if (fault == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, keptDir()));
            watched = elsewhere;
        } else if (fault == QLatin1String("file")) {
            QVERIFY(fixtures::writeBytes(keptDir(), "x"));
            watched = QFileInfo(keptDir()).absolutePath();
        } else {
            QVERIFY(QDir().mkdir(keptDir()));
            const mode_t mode = fault == QLatin1String("group")    ? 0770
                                : fault == QLatin1String("others") ? 0705
                                                                   : 0700;
            QCOMPARE(::chmod(native.constData(), mode), 0);
            if (fault == QLatin1String("foreign"))
                QCOMPARE(::chown(native.constData(), uid_t(faults::nobodyUid()),
                                 gid_t(faults::nobodyGid())),
                         0);
            if (fault == QLatin1String("locked") &&
                !(locked = fixtures::lockFolder(keptDir(), true)))
                QSKIP("this file system cannot make a folder refuse new files");
        }
        const QStringList before = entriesOf(watched);

        const document::kept::Result refused = document::kept::keep(kDecl, kMain);
        QCOMPARE(refused.failure.kind, kind);

        Form1* form = showForm();
        QVERIFY(form);
        ScriptedDialogs dialogs;
        MessageCatcher messages;
        fill(form);
        form->C1[0]->click();
        QCOMPARE(form->Text1->text(), QString());
        QCOMPARE(form->Text2->text(), QString());
        fill(form);
        dialogs.choose(file("other.pas"));
        form->C1[1]->click();
        QCOMPARE(form->Text1->text(), QStringLiteral("var other;"));
        fill(form);
        form->close();
        QTRY_VERIFY(!existing<Form1>());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
        QCOMPARE(entriesOf(watched), before);
    }

    // Every way a session, a terminal or the display ends a running editor, on an X display
    // of its own: it keeps exactly one copy of the panes and ends. Logging out sends SIGTERM,
    // closing the terminal it was started from SIGHUP, Ctrl+C and Ctrl+\\ SIGINT and SIGQUIT;
    // an X server that goes away makes Qt end the program with exit code 1.
    void endedEditorLeavesOneCopy_data()
    {
        QTest::addColumn<int>("signal"); // 0: the X server is ended instead
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
        QTest::newRow("SIGINT") << int(SIGINT) << 0;
        QTest::newRow("SIGQUIT") << int(SIGQUIT) << 0;
        QTest::newRow("X server gone") << 0 << 1;
    }
    void endedEditorLeavesOneCopy()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        std::optional<testing::XvfbDisplay> display(std::in_place);
        QVERIFY2(display->isRunning(), qPrintable(display->error()));
        faults::ChildSpec job;
        job.role = QStringLiteral("editor");
        job.env = display->environment();
        job.env.insert(QStringLiteral("XDG_STATE_HOME"), state->path());
        QProcess child;
        child.setProcessEnvironment(job.env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(faults::childProgram(), faults::childArguments(job));
        QVERIFY(child.waitForStarted());
        QByteArray said;
        const auto readyOrGone = [&] {
            said += child.readAllStandardOutput();
            return said.contains("ready") || child.state() == QProcess::NotRunning;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readyOrGone(), 30000);
        QCOMPARE(child.state(), QProcess::Running);
        if (signal)
            QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        else
            display.reset();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        const QStringList copies = entriesOf(keptDir());
        QCOMPARE(copies.size(), 1);
        compareCopy(copies[0], kDecl, kMain);
    }
#endif
};

#ifdef Q_OS_WIN
QTEST_MAIN(KeptCopies)
#else
KORVANE_FAULT_TEST_MAIN(KeptCopies)
#endif
#include "test_kept_copies.moc"

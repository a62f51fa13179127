/*
 * Drives the editor window through its buttons and menu actions and checks what reaches the panes,
 * the disk, the messages and the enabled state of savemun. Every test starts from a new temporary
 * folder and a new window made by init, and cleanup puts the overrides back before it closes that
 * window. A test lays down its files, queues the dialog answer, triggers the command and then
 * compares; the answer has to be queued before the command that brings up the dialog. The last
 * test does without scripted answers and works Qt's own file dialog.
 */
#include "dialog_helpers.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"

#include "core/code_page.h"
#include "core/sectioned_source.h"
#include "core/text_buffer.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using fixtures::readAll;
using fixtures::writeBytes;
using shell::windows::existing;

namespace {
// Neither text ends in a line break, because opening drops the last one of a section: "end.\r\n"
// in the file comes back as "end." in the pane. With a trailing break here the round trips would
// not compare equal.
const QString kDecl = QStringLiteral("program p;\r\nvar a: integer;");
const QString kMain = QStringLiteral("begin\r\n  a := 1;\r\nend.");
} // namespace

// The tests read savemun as the indicator of unsaved work: New, Open and typing leave it enabled,
// and a save by button 2 disables it. Several tests disable it by hand first, so that the state
// found afterwards must come from the command under test.
class FileCommands : public QObject {
    Q_OBJECT
private:
    // Borrowed, not owned: init sets it anew for each test, and it must not be used once cleanup
    // has closed the window.
    Form1* form = nullptr;
    // Replaced in init, which deletes the folder of the test before, files included.
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const char* name) const { return dir->filePath(QString::fromUtf8(name)); }

    // Index 0 empties the panes, 1 opens a file and 2 saves.
    void click(int button) { QTest::mouseClick(form->C1[button], Qt::LeftButton); }
    void fillPanes(const QString& decl, const QString& main)
    {
        form->Text1->setText(decl);
        form->Text2->setText(main);
    }
    // A failed QCOMPARE returns from this helper only. The test is marked as failed, but its
    // caller carries on with the next line.
    void comparePanes(const QString& decl, const QString& main)
    {
        QCOMPARE(form->Text1->text(), decl);
        QCOMPARE(form->Text2->text(), main);
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(!existing<Form1>());
        form = &shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup()
    {
        // Qt Test calls cleanup after a failed test too. Overrides set within a test are therefore
        // put back here, since a failed check would skip any line at the end of the test itself.
        document::codepage::testing::setSystemCodePageOverride({});
        shell::testing::setUseNativeDialogs(true);
        if (existing<Form1>())
            existing<Form1>()->close();
        // Polls while events are processed, so a window that goes away only after close has
        // returned still passes. The check in init relies on it being gone.
        QTRY_VERIFY(!existing<Form1>());
    }

    void newEmptiesBothPanes()
    {
        fillPanes(kDecl, kMain);
        form->savemun->setEnabled(false);
        click(0);
        comparePanes(QString(), QString());
        QVERIFY(form->savemun->isEnabled());
    }

    void openShowsTheSavedPanesAndKeepsTheName()
    {
        QVERIFY(!document::writeSectionedSource(path("prog.pas"), kDecl, kMain).failed());
        ScriptedDialogs dialogs;
        dialogs.choose(path("prog.pas"));
        form->savemun->setEnabled(false);
        // The panes are filled under the busy cursor, which is gone afterwards.
        QList<Qt::CursorShape> cursorWhileFilling;
        // Samples the cursor at the moment the pane changes, as it can't be seen once the click
        // has returned. An arrow is recorded when no override cursor is set.
        connect(form->Text1, &shell::SourcePane::Change, this, [&cursorWhileFilling] {
            const QCursor* c = QGuiApplication::overrideCursor();
            cursorWhileFilling.append(c ? c->shape() : Qt::ArrowCursor);
        });
        click(1);
        // The lambda holds a reference to a local list, so it must not outlive this function: a
        // later change of the pane would write to a dead object.
        disconnect(form->Text1, &shell::SourcePane::Change, this, nullptr);
        // If Change never came, value(0) yields the arrow shape instead of reading past the end,
        // and the comparison fails.
        QCOMPARE(cursorWhileFilling.value(0), Qt::WaitCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
        comparePanes(kDecl, kMain);
        QVERIFY(form->savemun->isEnabled());
        QCOMPARE(dialogs.shown.at(0).mode, shell::CommonDialog::Mode::Open);
        QCOMPARE(dialogs.shown.at(0).offeredName, QString());
        // The panes took the text: the hidden buffer keeps no copy of the file.
        QVERIFY(form->rtf1->Text().isEmpty());

        // The save dialog offers the file just opened; saving it writes the same bytes.
        const QByteArray before = readAll(path("prog.pas"));
        dialogs.choose(path("prog.pas"));
        form->savemun->trigger();
        QCOMPARE(dialogs.shown.at(1).mode, shell::CommonDialog::Mode::Save);
        QCOMPARE(dialogs.shown.at(1).offeredName, path("prog.pas"));
        QCOMPARE(readAll(path("prog.pas")), before);
        QVERIFY(!form->savemun->isEnabled());
    }

    // A pane's text that starts with U+FEFF keeps it: opened, saved and kept alike.
    void byteOrderMarkInAPaneIsText()
    {
        // Save writes the system's code page; only UTF-8 and GB18030 hold U+FEFF (an ANSI code
        // page such as 936 or 1252 refuses it, which the encoding tests cover).
        const QByteArray page = document::codepage::systemCodePage();
        if (!document::codepage::isUtf8(page) && !document::codepage::isGb18030(page))
            QSKIP("the system's code page cannot store U+FEFF");
        // The literal is split before "begin" because a hex escape takes every hex digit that
        // follows: "\xBFbe" would be read as one escape. The first section starts with one mark
        // and the second with two, so a reader that strips a single mark is caught in both.
        const QByteArray bytes = "{This program was edited by Korvane yu yan bian ji qi.}\r\n"
                                 "{head}\r\n\xEF\xBB\xBFprogram p;\r\n{main}\r\n"
                                 "\xEF\xBB\xBF\xEF\xBB\xBF"
                                 "begin end.\r\n";
        QVERIFY(writeBytes(path("bom.pas"), bytes));
        ScriptedDialogs dialogs;
        dialogs.choose(path("bom.pas"));
        click(1);
        comparePanes(QStringLiteral("\uFEFFprogram p;"), QStringLiteral("\uFEFF\uFEFFbegin end."));
        dialogs.choose(path("again.pas"));
        click(2);
        QCOMPARE(readAll(path("again.pas")), bytes);
    }

    // Nothing read, nothing changed: the panes keep their text.
    void openThatReadsNothingKeepsThePanes_data()
    {
        QTest::addColumn<QString>("answer"); // "" cancels; "<empty>" an empty name
        QTest::addColumn<bool>("message");
        QTest::newRow("cancel") << QString() << false;
        QTest::newRow("empty name") << QStringLiteral("<empty>") << false;
        QTest::newRow("missing file") << QStringLiteral("gone.pas") << true;
        QTest::newRow("a folder") << QStringLiteral("folder") << true;
#ifndef Q_OS_WIN
        // Opening a pipe that has no writer blocks, and /dev/zero never ends, so a plain read to
        // the end would hang on either. Both have to be turned down with a message.
        QTest::newRow("a pipe") << QStringLiteral("pipe") << true;
        QTest::newRow("a device") << QStringLiteral("/dev/zero") << true;
#endif
    }
    void openThatReadsNothingKeepsThePanes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, message);
        // init runs before each data row, so the folder and the pipe are created in an empty
        // directory every time and don't collide with those of the last row.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
#ifndef Q_OS_WIN
        QVERIFY(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600) == 0);
#endif
        // QTemporaryDir::filePath takes relative names only, so an absolute one such as /dev/zero
        // is passed on as it stands.
        const QString chosen = answer.startsWith(QLatin1Char('/')) ? answer : dir->filePath(answer);

        ScriptedDialogs dialogs;
        if (answer.isEmpty())
            dialogs.cancel();
        else
            dialogs.choose(answer == QLatin1String("<empty>") ? QString() : chosen);
        fillPanes(kDecl, kMain);
        form->savemun->setEnabled(false);
        MessageCatcher messages;
        form->open->trigger();
        comparePanes(kDecl, kMain);
        QVERIFY(!form->savemun->isEnabled());
        if (message) {
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY2(messages.texts()[0].contains(QDir::toNativeSeparators(chosen)),
                     qPrintable(messages.texts()[0]));
            QVERIFY(messages.texts()[0].contains(QStringLiteral("原因")));
        } else {
            QVERIFY(messages.texts().isEmpty());
        }
    }

    void openAgainAndCancelReadsNothing()
    {
        QVERIFY(!document::writeSectionedSource(path("a.pas"), kDecl, kMain).failed());
        ScriptedDialogs dialogs;
        dialogs.choose(path("a.pas"));
        click(1);
        // The file changes on disk between the two opens. Had the cancelled dialog led to a second
        // read of the remembered name, the declaration pane would show "changed".
        QVERIFY(!document::writeSectionedSource(path("a.pas"), QStringLiteral("changed"), QString())
                     .failed());
        dialogs.cancel();
        click(1);
        comparePanes(kDecl, kMain);
        QCOMPARE(dialogs.shown.at(1).offeredName, path("a.pas"));
    }

    void fileWithoutMarkerOpensInTheDeclarationPane()
    {
        QVERIFY(writeBytes(path("plain.pas"), "program plain;\nbegin\n  writeln(1)\nend.\n"));
        ScriptedDialogs dialogs;
        dialogs.choose(path("plain.pas"));
        // The panes start out filled, so the empty main pane below shows that opening cleared it.
        // The file's bare line feeds arrive as CRLF.
        fillPanes(kDecl, kMain);
        click(1);
        comparePanes(QStringLiteral("program plain;\r\nbegin\r\n  writeln(1)\r\nend."), QString());
    }

    void undecodableBytesAreShownAndTold()
    {
#ifdef Q_OS_WIN
        // Code page 1252 reads every byte: the ANSI code page of a system where 0xFF is none.
        document::codepage::testing::setSystemCodePageOverride("GBK");
#endif
        QVERIFY(writeBytes(path("bad.pas"), "{head}\r\nvar a;\xFF\r\n{main}\r\nend.\r\n"));
        ScriptedDialogs dialogs;
        dialogs.choose(path("bad.pas"));
        MessageCatcher messages;
        click(1);
        // The one bad byte becomes one U+FFFD, and the {main} line still splits the file. {head}
        // stays in the text here, unlike in a file where the "This program was edited" line stands
        // above it.
        comparePanes(QStringLiteral("{head}\r\nvar a;\uFFFD"), QStringLiteral("end."));
        QCOMPARE(messages.texts().size(), 1);
        QCOMPARE(messages.caught.at(0).action, shell::messages::Action::InvalidBytes);
        QVERIFY(messages.texts()[0].contains(QDir::toNativeSeparators(path("bad.pas"))));
        QVERIFY(messages.texts()[0].contains(QStringLiteral("保存")));
    }

    void saveAndTheIndicator()
    {
        ScriptedDialogs dialogs;
        fillPanes(kDecl, kMain);

        // Cancel: nothing written, savemun as it was.
        dialogs.cancel();
        click(2);
        QVERIFY(form->savemun->isEnabled());
        QVERIFY(QDir(dir->path()).isEmpty());

        dialogs.choose(path("s.pas"));
        click(2);
        QVERIFY(!form->savemun->isEnabled());
        // Both texts are ASCII, so toUtf8 gives the expected bytes under any system code page that
        // extends ASCII.
        QCOMPARE(readAll(path("s.pas")), document::composeSectionedText(kDecl, kMain).toUtf8());

        // Save again and cancel: the earlier file is not written again.
        QVERIFY(writeBytes(path("s.pas"), "touched"));
        dialogs.cancel();
        click(2);
        QCOMPARE(readAll(path("s.pas")), QByteArray("touched"));
        QVERIFY(!form->savemun->isEnabled());

        // One typed character enables it again; the button saves while it is disabled too.
        QTest::keyClicks(form->Text2, "x");
        QVERIFY(form->savemun->isEnabled());
        form->savemun->setEnabled(false);
        dialogs.choose(path("s.pas"));
        click(2);
        // The file held "touched" until now, so this opening line proves that the button wrote it
        // although savemun was disabled.
        QVERIFY(readAll(path("s.pas")).startsWith("{This program"));
    }

    // Unlike button 2, baocun leaves savemun enabled after a successful write as well as after a
    // cancel.
    void saveAsEndsWithTheIndicatorOn()
    {
        ScriptedDialogs dialogs;
        fillPanes(kDecl, kMain);
        form->savemun->setEnabled(false);
        dialogs.cancel();
        form->baocun->trigger();
        QVERIFY(form->savemun->isEnabled());
        QVERIFY(QDir(dir->path()).isEmpty());

        dialogs.choose(path("as.pas"));
        form->baocun->trigger();
        QVERIFY(form->savemun->isEnabled());
        QCOMPARE(readAll(path("as.pas")), document::composeSectionedText(kDecl, kMain).toUtf8());
    }

    void failedSaveTellsAndKeepsEverything_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("target is a folder") << QStringLiteral("folder.pas") << kMain << QString();
        QTest::newRow("beneath a regular file")
            << QStringLiteral("old.pas/x.pas") << kMain << QStringLiteral("原因");
        QTest::newRow("character the code page lacks")
            << QStringLiteral("old.pas") << QStringLiteral("begin\r\n  writeln('😀')\r\nend.")
            << QStringLiteral("主程序部分第 2 行第 12 列");
    }
    void failedSaveTellsAndKeepsEverything()
    {
        QFETCH(QString, target);
        QFETCH(QString, mainText);
        QFETCH(QString, mentions);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.pas")));
        const QByteArray old = "{old}\r\n";
        QVERIFY(writeBytes(path("old.pas"), old));
        // Fixed for all rows, so that the result doesn't depend on the code page of the machine.
        document::codepage::testing::setSystemCodePageOverride("GBK");
        const QString chosen = dir->filePath(target);

        ScriptedDialogs dialogs;
        dialogs.choose(chosen);
        fillPanes(kDecl, mainText);
        MessageCatcher messages;
        click(2);
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts()[0].contains(QDir::toNativeSeparators(chosen)),
                 qPrintable(messages.texts()[0]));
        QVERIFY2(messages.texts()[0].contains(mentions), qPrintable(messages.texts()[0]));
        QVERIFY(form->savemun->isEnabled());
        comparePanes(kDecl, mainText);
        // The last row saves onto old.pas itself: emptying the target before the text is known to
        // be encodable would lose the old contents.
        QCOMPARE(readAll(path("old.pas")), old);
        QVERIFY(QFileInfo(path("folder.pas")).isDir());
    }

    // The real dialog, not answered: a name typed without an extension is saved exactly so,
    // and the open dialog then offers it.
    void realDialogsEndToEnd()
    {
        // Native dialogs have no Qt widgets inside; only Qt's own dialog lets the handlers below
        // find the name field and type into it.
        shell::testing::setUseNativeDialogs(false);
        form->Codi1->setInitialDirectory(dir->path());
        fillPanes(kDecl, kMain);

        QStringList filters;
        // The handler has to be in place before the click that brings up the dialog.
        whenModal<QFileDialog>([&filters](QFileDialog* d) {
            filters = d->nameFilters();
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QTest::keyClicks(name, QStringLiteral("noext"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(2);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(filters.size(), 2);
        // Lists every file in the folder, so an added extension or a stray second file would both
        // show.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("noext")});
        QCOMPARE(form->Codi1->fileName(), path("noext"));
        QVERIFY(!form->savemun->isEnabled());

        // New empties the panes but leaves the file name in Codi1, which is why the open dialog
        // can offer noext next.
        click(0);
        QString offered;
        whenModal<QFileDialog>([&offered](QFileDialog* d) {
            offered = d->selectedFiles().value(0);
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(offered, path("noext"));
        comparePanes(kDecl, kMain);

        whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        // Does double duty: the cancelled open must leave this text alone, and the last save must
        // write it, which tells the new file contents from the first ones.
        form->Text1->setText(QStringLiteral("kept"));
        click(1);
        QCOMPARE(form->Text1->text(), QStringLiteral("kept"));
        QCOMPARE(form->Codi1->fileName(), path("noext"));

        // Saving over the kept name asks nothing.
        MessageCatcher messages;
        whenModal<QFileDialog>([](QFileDialog* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(2);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(messages.texts().isEmpty());
        QCOMPARE(readAll(path("noext")),
                 document::composeSectionedText(QStringLiteral("kept"), kMain).toUtf8());
    }
};

// Supplies a main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FileCommands)
#include "test_file_commands.moc"

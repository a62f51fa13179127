/*
 * Takes files saved by the editor to a real compiler, to show that the section markers and the
 * encoding leave a valid Pascal program. Both tests look for fpc first and are skipped without it,
 * then put text into the panes, save through a scripted dialog and compile in a temporary folder.
 * There is no init or cleanup here, so each test makes its own folder, closes its own window and
 * puts back what it overrides.
 */
#include "dialog_helpers.h"

#include "core/code_page.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A program typed into the panes and saved is a Pascal program: the Free Pascal compiler
// builds it and it prints what it says.
class FpcPeer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedProgramCompilesAndRuns()
    {
        const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
        if (fpc.isEmpty())
            QSKIP("fpc is not installed (Debian package fp-compiler)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Latin characters come as key presses, Chinese as an input method commits it.
        auto typeLines = [](shell::SourcePane* pane, const QStringList& lines) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // Return is pressed between lines and not after the last, so the pane text ends
                // without a line break, as the comparison below expects.
                if (i > 0)
                    QTest::keyClick(pane, Qt::Key_Return);
                // Goes by UTF-16 unit, which is enough for the text typed here; a character
                // outside the basic plane would be sent as two broken halves.
                for (const QChar c : lines[i]) {
                    if (c.unicode() < 0x80) {
                        QTest::keyClick(pane, char(c.unicode()));
                    } else {
                        QInputMethodEvent commit;
                        commit.setCommitString(QString(c));
                        QApplication::sendEvent(pane, &commit);
                    }
                }
            }
        };
        typeLines(form.Text1,
                  {QStringLiteral("program hello;"), QStringLiteral("var n: integer;")});
        // Inside the quotes {main} is part of a string and must be printed, whereas in the saved
        // file's marker line it is a Pascal comment.
        typeLines(form.Text2,
                  {QStringLiteral("begin"), QStringLiteral("  n := 6 * 7;"),
                   QStringLiteral("  writeln('你好 {main} ', n);"), QStringLiteral("end.")});

        const QString source = dir.filePath(QStringLiteral("hello.pas"));
        {
            ScriptedDialogs dialogs;
            dialogs.choose(source);
            QTest::mouseClick(form.C1[2], Qt::LeftButton);
        }
        QVERIFY(!form.savemun->isEnabled());
        // Typing "end." after an indented line also shows that the pane adds no indentation of its
        // own.
        QCOMPARE(form.Text2->text(),
                 QStringLiteral("begin\r\n  n := 6 * 7;\r\n  writeln('你好 {main} ', n);\r\nend."));

        QProcess compile;
        compile.setWorkingDirectory(dir.path());
        // Puts errors and normal output in one stream, so that a failed check can print all the
        // compiler said.
        compile.setProcessChannelMode(QProcess::MergedChannels);
        compile.start(fpc, {QStringLiteral("-ohello"), source});
        QVERIFY(compile.waitForFinished(60000));
        QVERIFY2(compile.exitCode() == 0, compile.readAll().constData());

        QProcess run;
        run.start(dir.filePath(QStringLiteral("hello")), {});
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitCode(), 0);
        // 6 * 7 gives the 42, and trimmed removes the line break that writeln adds.
        QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()).trimmed(),
                 QStringLiteral("你好 {main} 42"));
        form.close();
    }

    // A UTF-8 program that declares {$codepage utf8}, opened, edited and saved in a GB18030
    // locale, stays UTF-8 and still compiles (written in GB18030 it would not).
    void utf8ProgramKeepsCompilingInAGb18030Locale()
    {
        const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
        if (fpc.isEmpty())
            QSKIP("fpc is not installed (Debian package fp-compiler)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("hello.pas"));
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Written directly and not through the editor, so the starting bytes are known to be
            // UTF-8.
            file.write(QStringLiteral("{$codepage utf8}\r\nprogram hello;\r\n{main}\r\nbegin\r\n"
                                      "  writeln('你好，世界');\r\nend.\r\n")
                           .toUtf8());
        }
        document::codepage::testing::setSystemCodePageOverride("GB18030");
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        {
            ScriptedDialogs dialogs;
            dialogs.choose(source);
            QTest::mouseClick(form.C1[1], Qt::LeftButton);
            // Moves the caret behind "program hello;". The text added there is a Pascal comment,
            // so the program keeps its meaning, but its Chinese characters make the choice of
            // encoding matter.
            form.Text1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("{ 问候 }"));
            QApplication::sendEvent(form.Text1, &commit);
            dialogs.choose(source);
            QTest::mouseClick(form.C1[2], Qt::LeftButton);
        }
        // Put back before the checks, since a failed one returns at once and would leave the
        // override set.
        document::codepage::testing::setSystemCodePageOverride({});
        QVERIFY(!form.savemun->isEnabled());
        form.close();

        QProcess compile;
        compile.setWorkingDirectory(dir.path());
        compile.setProcessChannelMode(QProcess::MergedChannels);
        compile.start(fpc, {QStringLiteral("-ohello"), source});
        QVERIFY(compile.waitForFinished(60000));
        QVERIFY2(compile.exitCode() == 0, compile.readAll().constData());
    }
};

QTEST_MAIN(FpcPeer)
#include "test_fpc_peer.moc"

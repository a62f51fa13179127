#include "dialog_helpers.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"

#include "core/sectioned_source.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

using fixtures::writeBytes;
using shell::SourcePane;
using shell::windows::existing;

// Open keeps no copy of the text it puts in a pane for undoing it: the panes must still hold
// exactly the file's text, and Undo must not bring back what was there before.
namespace {
constexpr qsizetype MiB = 1024 * 1024;

QByteArrayView paneBytes(SourcePane* pane)
{
    const auto length = qsizetype(pane->SendScintilla(SourcePane::SCI_GETLENGTH));
    return {
        static_cast<const char*>(pane->SendScintillaPtrResult(SourcePane::SCI_GETCHARACTERPOINTER)),
        length};
}

// Lines of Pascal with Chinese in them (three bytes a character) until `bytes`, numbered so
// that a line lost or given twice shows.
QByteArray lines(qsizetype bytes, const char* name)
{
    QByteArray out;
    out.reserve(bytes + 100);
    for (int i = 0; out.size() < bytes; ++i)
        out += "  writeln('" + QByteArray(name) + " 第" + QByteArray::number(i) + "行');\r\n";
    out.chop(2);
    return out;
}
} // namespace

class OpenLoad : public QObject {
    Q_OBJECT
    Form1* form = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const char* name) const { return dir->filePath(QString::fromUtf8(name)); }

    void open(const QString& file)
    {
        ScriptedDialogs dialogs;
        dialogs.choose(file);
        MessageCatcher messages;
        form->open->trigger();
        QCOMPARE(messages.texts(), QStringList());
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        form = &shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup()
    {
        if (existing<Form1>())
            existing<Form1>()->close();
        QTRY_VERIFY(!existing<Form1>());
    }

    // Big files go in whole, without the undo copy: every byte arrives once and in order, and
    // the panes count the lines the text has.
    void bigFilesFillThePanesExactly_data()
    {
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("mainText");
        QTest::addColumn<bool>("sectioned");
        QTest::newRow("plain, many lines") << lines(9 * MiB, "plain") << QByteArray() << false;
        QTest::newRow("sectioned, both parts big")
            << lines(9 * MiB, "head") << lines(5 * MiB, "main") << true;
    }
    void bigFilesFillThePanesExactly()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, mainText);
        QFETCH(bool, sectioned);
        const QString file = path("big.pas");
        // In UTF-8 whatever the system's code page (1252 holds no Chinese).
        document::WriteOptions utf8;
        utf8.codePage = "UTF-8";
        if (sectioned)
            QVERIFY(!document::writeSectionedSource(file, QString::fromUtf8(declaration),
                                                    QString::fromUtf8(mainText), utf8)
                         .failed());
        else
            QVERIFY(writeBytes(file, declaration + "\r\n"));
        form->Text1->setText(QStringLiteral("var old: integer;"));
        open(file);

        QVERIFY(paneBytes(form->Text1) == declaration);
        QVERIFY(paneBytes(form->Text2) == mainText);
        QCOMPARE(form->Text1->lines(), int(declaration.count('\n') + 1));
        QCOMPARE(form->Text2->lines(), int(mainText.count('\n') + 1));
    }

    // Opening a file starts the panes' history, as in any editor: Undo does not bring the
    // earlier text back, and typing after it is undone as usual.
    void openStartsTheUndoHistory()
    {
        QVERIFY(!document::writeSectionedSource(path("p.pas"), QStringLiteral("var a: integer;"),
                                                QStringLiteral("begin end."))
                     .failed());
        form->Text1->setFocus();
        QTest::keyClicks(form->Text1, QStringLiteral("typed before"));
        open(path("p.pas"));
        for (SourcePane* pane : {form->Text1, form->Text2}) {
            QVERIFY(!pane->isUndoAvailable());
            QVERIFY(!pane->isModified());
        }
        form->Text1->undo();
        QCOMPARE(form->Text1->text(), QStringLiteral("var a: integer;"));

        form->Text1->setFocus();
        QTest::keyClicks(form->Text1, QStringLiteral("x"));
        QVERIFY(form->Text1->isModified());
        form->Text1->undo();
        QCOMPARE(form->Text1->text(), QStringLiteral("var a: integer;"));
        QVERIFY(!form->Text1->isModified());
        QVERIFY(!form->Text1->isUndoAvailable());
    }
};

QTEST_MAIN(OpenLoad)
#include "test_open_load.moc"

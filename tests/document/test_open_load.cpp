#include "dialog_helpers.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"

#include "core/code_page.h"
#include "core/sectioned_source.h"
#include "core/text_encoding.h"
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
// A plain file's text as its pane shows it, said the slow way: every line break CR LF, the
// header lines and the last line break taken off.
QByteArray asPane(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    bytes.replace("\n", "\r\n");
    const QByteArray header =
        "{This program was edited by Korvane yu yan bian ji qi.}\r\n{head}\r\n";
    if (bytes.startsWith(header))
        bytes.remove(0, header.size());
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    return bytes;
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
    // the panes count the lines the text has. A plain file goes into its pane a piece at a
    // time: its line breaks, its header and its end are taken as for any file, also where
    // they fall across the pieces, and one that turns out not to be UTF-8 far into it is
    // decoded whole.
    void bigFilesFillThePanesExactly_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("mainText");
        QTest::addColumn<QByteArray>("encoding");
        const QByteArray plain = lines(9 * MiB, "plain");
        QTest::newRow("plain, many lines") << plain + "\r\n"
                                           << plain << QByteArray() << QByteArray("UTF-8");
        // In UTF-8 whatever the system's code page (1252 holds no Chinese).
        const QByteArray head = lines(9 * MiB, "head");
        const QByteArray main = lines(5 * MiB, "main");
        const QString sectioned =
            document::composeSectionedText(QString::fromUtf8(head), QString::fromUtf8(main));
        QTest::newRow("sectioned, both parts big")
            << sectioned.toUtf8() << head << main << QByteArray("UTF-8");

        // Every kind of line break, the header Save writes in front, a CR LF across the end of
        // the first piece Open reads (1 MiB) and no break at the end.
        QByteArray mixed = plain.first(3 * MiB);
        const char* const breaks[] = {"\n", "\r", "\n\n", "\r\r", "\r\n"};
        for (qsizetype at = mixed.size(), k = 0; (at = mixed.lastIndexOf("\r\n", at - 1)) > 0; ++k)
            mixed.replace(at, 2, breaks[k % 5]);
        mixed.prepend("{This program was edited by Korvane yu yan bian ji qi.}\n{head}\r");
        const qsizetype pair = mixed.lastIndexOf("\r\n", MiB - 1);
        mixed.insert(pair, QByteArray(MiB - 1 - pair, ' '));
        QTest::newRow("plain, lone line breaks after the header")
            << mixed << asPane(mixed) << QByteArray() << QByteArray("UTF-8");

        // Bytes of another code page past the first pieces: the pane gets the decoded text.
        const QByteArray ascii = QByteArray("x := x + 1;\r\n").repeated(300000);
        const QByteArray other = ascii + "\xD6\xD0\r\n" + ascii;
        const document::encoding::Decoded decoded =
            document::encoding::decode(other, document::codepage::systemCodePage());
        QByteArray asText = decoded.text.toUtf8();
        asText.chop(2);
        QTest::newRow("plain, another code page far in")
            << other << asText << QByteArray() << QByteArray(decoded.encoding);
    }
    void bigFilesFillThePanesExactly()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, mainText);
        QFETCH(QByteArray, encoding);
        const QString path = this->path("big.pas");
        QVERIFY(writeBytes(path, file));
        form->Text1->setText(QStringLiteral("var old: integer;"));
        open(path);

        QVERIFY(paneBytes(form->Text1) == declaration);
        QVERIFY(paneBytes(form->Text2) == mainText);
        QCOMPARE(form->Text1->lines(), int(declaration.count('\n') + 1));
        QCOMPARE(form->Text2->lines(), int(mainText.count('\n') + 1));
        QCOMPARE(form->codePage, encoding);
        for (SourcePane* pane : {form->Text1, form->Text2}) {
            QVERIFY(!pane->isUndoAvailable());
            QVERIFY(!pane->isModified());
        }
    }

    // A line too long to lay out just to measure it gets the width its length gives, also
    // where it is read in more than two pieces.
    void longLineAcrossPiecesGetsItsWidth()
    {
        const QByteArray line = QByteArray("1, ").repeated(900000);
        QVERIFY(writeBytes(path("long.pas"), "x := 1;\r\n" + line + "\r\nend.\r\n"));
        open(path("long.pas"));
        QCOMPARE(form->Text1->lines(), 3);
        QCOMPARE(
            form->Text1->SendScintilla(SourcePane::SCI_GETSCROLLWIDTH),
            form->Text1->SendScintilla(SourcePane::SCI_TEXTWIDTH, SourcePane::STYLE_DEFAULT, "0") *
                long(line.size() + 1)); // its CR too, as for any text
    }

    // Opening a file starts the panes' history, as in any editor: Undo does not bring the
    // earlier text back, and typing after it is undone as usual.
    void openStartsTheUndoHistory_data()
    {
        QTest::addColumn<bool>("sectioned");
        QTest::newRow("sectioned") << true;
        QTest::newRow("plain, read into the pane as it comes") << false;
    }
    void openStartsTheUndoHistory()
    {
        QFETCH(bool, sectioned);
        if (sectioned)
            QVERIFY(!document::writeSectionedSource(path("p.pas"),
                                                    QStringLiteral("var a: integer;"),
                                                    QStringLiteral("begin end."))
                         .failed());
        else
            QVERIFY(writeBytes(path("p.pas"), "var a: integer;\r\n"));
        form->Text1->setFocus();
        QTest::keyClicks(form->Text1, QStringLiteral("typed before"));
        open(path("p.pas"));
        for (SourcePane* pane : {form->Text1, form->Text2}) {
            QVERIFY(!pane->isUndoAvailable());
            QVERIFY(!pane->isModified());
        }
        form->Text1->undo();
        QCOMPARE(form->Text1->text(), QStringLiteral("var a: integer;"));
        QCOMPARE(form->Text2->text(), sectioned ? QStringLiteral("begin end.") : QString());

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

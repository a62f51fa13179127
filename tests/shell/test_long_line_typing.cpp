// Typing into a line of a very long one (a generated table): the pane puts a typed character
// in itself, so that the line is laid out once a key. What the user gets must be what the
// editor component gives: the text, the caret, one undo step for the keys typed in a row, the
// notice of each character, and the colours of the text styled from the top.
#include "gui/source_pane.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QSignalSpy>
#include <QTest>

using shell::SourcePane;
using Sci = QsciScintillaBase;

namespace {

// One line of more than 64 KiB between a few ordinary lines.
QString table()
{
    QString numbers;
    for (int i = 0; i < 12000; ++i)
        numbers += QString::number(i * 7919 % 100000) + QStringLiteral(", ");
    return QStringLiteral("program t;\r\nconst t: array of integer = (") + numbers +
           QStringLiteral("0);\r\nbegin\r\n  writeln(t[1]); { 表 }\r\nend.\r\n");
}

QByteArray bytesOf(QsciScintilla& pane)
{
    const auto length = qsizetype(pane.SendScintilla(Sci::SCI_GETLENGTH));
    return {static_cast<const char*>(pane.SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER)),
            length};
}

QByteArray stylesOf(QsciScintilla& pane)
{
    QByteArray s;
    const long length = pane.SendScintilla(Sci::SCI_GETLENGTH);
    for (long p = 0; p < length; ++p)
        s += char(pane.SendScintilla(Sci::SCI_GETSTYLEAT, p));
    return s;
}

// The editor component as it comes, typing in its own way.
class Bare : public QsciScintilla {
public:
    Bare()
    {
        setUtf8(true);
        setEolMode(EolWindows);
        setLexer(new QsciLexerPascal(this));
    }
};

struct Typed {
    QByteArray text;
    long caret = -1;
    long anchor = -1;
    QList<QList<QVariant>> added;
    QByteArray styles; // once painted
    QByteArray undone;
};

// `keys` typed at `at` (with `selected` characters after it selected, or in overtype mode;
// `above` put in at the start, not yet painted), the pane painted, then one Undo.
Typed typeInto(QsciScintilla& pane, long at, long selected, bool overtype, const QString& keys,
               const QByteArray& above)
{
    pane.resize(385, 153);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return {};
    pane.setText(table());
    pane.setFocus();
    pane.viewport()->repaint();
    if (!above.isEmpty())
        pane.SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(0), above.constData());
    pane.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    pane.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(at + selected), at);
    if (overtype)
        QTest::keyClick(&pane, Qt::Key_Insert);
    QSignalSpy added(&pane, &Sci::SCN_CHARADDED);
    for (const QChar c : keys) {
        if (c.unicode() < 0x80)
            QTest::keyClick(&pane, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, &pane, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    Typed typed;
    typed.text = bytesOf(pane);
    typed.caret = pane.SendScintilla(Sci::SCI_GETCURRENTPOS);
    typed.anchor = pane.SendScintilla(Sci::SCI_GETANCHOR);
    typed.added = added;
    pane.viewport()->repaint();
    typed.styles = stylesOf(pane);
    pane.SendScintilla(Sci::SCI_UNDO);
    typed.undone = bytesOf(pane);
    return typed;
}

} // namespace

class LongLineTyping : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedAsTheComponentTypes_data()
    {
        QTest::addColumn<long>("at");
        QTest::addColumn<long>("selected");
        QTest::addColumn<bool>("overtype");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("above");
        // Digits into a number; Chinese; a comment opened that takes the rest of the line and
        // the lines after it; a string opened; at the line's end; keys that replace a
        // selection and that overtype (the component's own way, left to it).
        QTest::newRow("digits") << 40000L << 0L << false << QStringLiteral("123") << QByteArray();
        QTest::newRow("chinese") << 40000L << 0L << false << QStringLiteral("中文 x")
                                 << QByteArray();
        QTest::newRow("comment") << 40000L << 0L << false << QStringLiteral("{ 注释")
                                 << QByteArray();
        QTest::newRow("string") << 40000L << 0L << false << QStringLiteral("'s") << QByteArray();
        QTest::newRow("at its end") << -1L << 0L << false << QStringLiteral(" 9") << QByteArray();
        QTest::newRow("selection") << 40000L << 5L << false << QStringLiteral("77") << QByteArray();
        QTest::newRow("overtype") << 40000L << 0L << true << QStringLiteral("88") << QByteArray();
        // A comment opened in the line above, the pane not painted since: that line is still
        // to be styled when the key comes.
        QTest::newRow("change above")
            << 40000L << 0L << false << QStringLiteral("5") << QByteArray("{");
    }
    void typedAsTheComponentTypes()
    {
        QFETCH(long, at);
        QFETCH(long, selected);
        QFETCH(bool, overtype);
        QFETCH(QString, keys);
        QFETCH(QByteArray, above);
        if (at < 0)
            at = long(table().indexOf(QLatin1Char('\r')));
        SourcePane pane(QStringLiteral("Text1"));
        Bare bare;
        const Typed ours = typeInto(pane, at, selected, overtype, keys, above);
        const Typed theirs = typeInto(bare, at, selected, overtype, keys, above);
        QVERIFY(!theirs.text.isEmpty() && theirs.text != above + table().toUtf8());
        QCOMPARE(ours.text, theirs.text);
        QCOMPARE(ours.caret, theirs.caret);
        QCOMPARE(ours.anchor, theirs.anchor);
        QCOMPARE(ours.added, theirs.added);
        QCOMPARE(ours.undone, theirs.undone);
        // Painted, the whole text is coloured as the lexer colours it from the top.
        Bare whole;
        whole.setText(QString::fromUtf8(ours.text));
        whole.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        QCOMPARE(ours.styles, stylesOf(whole));
    }
};

QTEST_MAIN(LongLineTyping)
#include "test_long_line_typing.moc"

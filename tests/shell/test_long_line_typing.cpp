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

// One line of more than 64 KiB between ordinary lines, below the first screen.
QString table()
{
    QString text = QStringLiteral("program t;\r\n") + QStringLiteral("{ - }\r\n").repeated(30) +
                   QStringLiteral("const t: array of integer = (");
    for (int i = 0; i < 12000; ++i)
        text += QString::number(i * 7919 % 100000) + QStringLiteral(", ");
    return text + QStringLiteral("0);\r\nbegin\r\n  writeln(t[1]); { 表 }\r\nend.\r\n");
}

long longLineStart()
{
    return long(table().indexOf(QStringLiteral("const")));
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

// The styles of the whole text as the pane shows it, page by page from the top, each page
// painted: a line the pane has taken for styled is not styled again.
QByteArray pagedStyles(QsciScintilla& pane)
{
    QByteArray styles;
    const long lines = pane.SendScintilla(Sci::SCI_GETLINECOUNT);
    const long page = std::max(1L, pane.SendScintilla(Sci::SCI_LINESONSCREEN) - 1);
    for (long top = 0; top < lines; top += page) {
        pane.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(top));
        pane.viewport()->repaint();
        const long from = pane.SendScintilla(Sci::SCI_POSITIONFROMLINE, top);
        const long to = top + page < lines
                            ? pane.SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                                 static_cast<unsigned long>(top + page))
                            : pane.SendScintilla(Sci::SCI_GETLENGTH);
        for (long p = from; p < to; ++p)
            styles += char(pane.SendScintilla(Sci::SCI_GETSTYLEAT, p));
    }
    return styles;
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

// `keys` typed `at` bytes into the long line (with `selected` characters after it selected, or
// in overtype mode; `above` put in at the start, not yet painted; the line brought into view
// and painted before when `seen`), the pane painted, then one Undo.
struct Case {
    long at;
    long selected;
    bool overtype;
    QString keys;
    QByteArray above;
    bool seen;
};
Typed typeInto(QsciScintilla& pane, const Case& c)
{
    pane.resize(385, 153);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return {};
    pane.setText(table());
    pane.setFocus();
    pane.viewport()->repaint();
    const long at = longLineStart() + c.at;
    pane.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(at + c.selected), at);
    if (c.seen) {
        pane.SendScintilla(Sci::SCI_SCROLLCARET);
        pane.viewport()->repaint();
    }
    if (!c.above.isEmpty())
        pane.SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(0), c.above.constData());
    pane.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    if (c.overtype)
        QTest::keyClick(&pane, Qt::Key_Insert);
    QSignalSpy added(&pane, &Sci::SCN_CHARADDED);
    for (const QChar k : c.keys) {
        if (k.unicode() < 0x80)
            QTest::keyClick(&pane, char(k.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, &pane, Qt::Key_unknown, QString(k), Qt::NoModifier);
        // Each key painted before the next, as when typed.
        QCoreApplication::processEvents();
    }
    Typed typed;
    typed.text = bytesOf(pane);
    typed.caret = pane.SendScintilla(Sci::SCI_GETCURRENTPOS);
    typed.anchor = pane.SendScintilla(Sci::SCI_GETANCHOR);
    typed.added = added;
    pane.viewport()->repaint();
    typed.styles = pagedStyles(pane);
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
        QTest::addColumn<bool>("seen");
        const long end =
            long(table().indexOf(QLatin1Char('\r'), longLineStart())) - longLineStart();
        // Digits into a number, after a blank, and a word; Chinese; a comment opened that
        // takes the rest of the line and the lines after it; a string opened; at the line's
        // end; keys that replace a selection and that overtype (the component's own way, left
        // to it).
        QTest::newRow("digits") << 40000L << 0L << false << QStringLiteral("123") << QByteArray()
                                << true;
        QTest::newRow("after a blank")
            << 40002L << 0L << false << QStringLiteral("7 8") << QByteArray() << true;
        QTest::newRow("a word") << 40000L << 0L << false << QStringLiteral("x ") << QByteArray()
                                << true;
        QTest::newRow("chinese") << 40000L << 0L << false << QStringLiteral("中文 x")
                                 << QByteArray() << true;
        QTest::newRow("comment") << 40000L << 0L << false << QStringLiteral("{ 注释")
                                 << QByteArray() << true;
        QTest::newRow("string") << 40000L << 0L << false << QStringLiteral("'s") << QByteArray()
                                << true;
        QTest::newRow("asm") << 40000L << 0L << false << QStringLiteral(" asm ") << QByteArray()
                             << true;
        QTest::newRow("at its end")
            << end << 0L << false << QStringLiteral(" 9") << QByteArray() << true;
        QTest::newRow("selection")
            << 40000L << 5L << false << QStringLiteral("77") << QByteArray() << true;
        QTest::newRow("overtype") << 40000L << 0L << true << QStringLiteral("88") << QByteArray()
                                  << true;
        // A comment opened at the top, not painted since: the text above is still to be
        // styled when the key comes.
        QTest::newRow("change above")
            << 40000L << 0L << false << QStringLiteral("5") << QByteArray("{") << true;
        // The line never shown, so never styled yet.
        QTest::newRow("unseen") << 40000L << 0L << false << QStringLiteral("5") << QByteArray()
                                << false;
    }
    void typedAsTheComponentTypes()
    {
        QFETCH(long, at);
        QFETCH(long, selected);
        QFETCH(bool, overtype);
        QFETCH(QString, keys);
        QFETCH(QByteArray, above);
        QFETCH(bool, seen);
        const Case c{at, selected, overtype, keys, above, seen};
        SourcePane pane(QStringLiteral("Text1"));
        Bare bare;
        const Typed ours = typeInto(pane, c);
        const Typed theirs = typeInto(bare, c);
        QVERIFY(!theirs.text.isEmpty() && theirs.text != above + table().toUtf8());
        QCOMPARE(ours.text, theirs.text);
        QCOMPARE(ours.caret, theirs.caret);
        QCOMPARE(ours.anchor, theirs.anchor);
        QCOMPARE(ours.added, theirs.added);
        QCOMPARE(ours.undone, theirs.undone);
        // Shown, the whole text is coloured as the lexer colours it from the top.
        Bare whole;
        whole.setText(QString::fromUtf8(ours.text));
        whole.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        QCOMPARE(ours.styles, stylesOf(whole));
    }
};

QTEST_MAIN(LongLineTyping)
#include "test_long_line_typing.moc"

// The editor component carries a change to its line layout: after an edit in a long line it
// measures again only the pieces the edit touched, and moves the others along. Where every
// character of the line then sits must be where a layout of the whole line puts it: after any
// edit, after many edits in a row, with tabs (whose widths depend on where they are), wide
// characters, styles that change size, weight and slant, and restyling. It also counts the
// caret's column only for a listener, which must still get it.
#include "gui/source_pane.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using shell::SourcePane;
using Sci = QsciScintillaBase;

namespace {

// A pane with the Pascal lexer in fonts whose pieces measure differently: proportional,
// bold keywords, italic comments (which move the end of a line), a larger size for numbers.
class Styled : public QsciScintilla {
public:
    Styled()
    {
        setUtf8(true);
        setEolMode(EolWindows);
        auto* lexer = new QsciLexerPascal(this);
        QFont sans(QStringLiteral("DejaVu Sans"), 10);
        lexer->setFont(sans, -1);
        QFont bold = sans;
        bold.setBold(true);
        lexer->setFont(bold, QsciLexerPascal::Keyword);
        QFont italic(QStringLiteral("DejaVu Serif"), 11);
        italic.setItalic(true);
        for (int style : {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis,
                          QsciLexerPascal::CommentLine})
            lexer->setFont(italic, style);
        lexer->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 13), QsciLexerPascal::Number);
        setLexer(lexer);
        SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(SC_CACHE_PAGE));
        SendScintilla(SCI_SETTABWIDTH, 5UL);
        resize(400, 200);
    }
};

QByteArray bytesOf(QsciScintillaBase& pane)
{
    const auto length = qsizetype(pane.SendScintilla(Sci::SCI_GETLENGTH));
    return {static_cast<const char*>(pane.SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER)),
            length};
}

// Where each position of `line` sits, from its start; the view scrolled to its left edge so
// that the figures do not depend on where the caret took the view.
std::vector<long> xOf(QsciScintillaBase& pane, long line)
{
    pane.SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    const long start = pane.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
    const long end = pane.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
    std::vector<long> x;
    x.reserve(std::size_t(end - start + 1));
    for (long p = start; p <= end; ++p)
        x.push_back(pane.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, p));
    return x;
}

// The same text laid out whole: a style set again makes the component lay out every line anew.
std::vector<long> wholeLayoutOf(QsciScintillaBase& pane, const QByteArray& text, long line)
{
    pane.SendScintilla(Sci::SCI_SETTEXT, text.constData());
    pane.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    pane.SendScintilla(Sci::SCI_STYLESETFORE, 0UL, pane.SendScintilla(Sci::SCI_STYLEGETFORE, 0UL));
    return xOf(pane, line);
}

// First position where two layouts differ, as "position: ours / whole", or empty.
QString firstDifference(const std::vector<long>& ours, const std::vector<long>& whole)
{
    if (ours.size() != whole.size())
        return QStringLiteral("%1 positions / %2").arg(ours.size()).arg(whole.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != whole[i])
            return QStringLiteral("%1: %2 / %3").arg(i).arg(ours[i]).arg(whole[i]);
    return {};
}

// A long line of a program: words, keywords, numbers, strings, short and long comments, tabs
// and Chinese, about 12 000 bytes.
QByteArray longLine()
{
    const QByteArray pieces[] = {"begin ",    "x1 := ",  "12345, ",   "'AV Wa', ",
                                 "{ note } ", "\tend; ", "表格 ",     "(* more *) ",
                                 "VAWAY + ",  "7 ",      "f(7.5e3) ", "// tail\t"};
    // A comment of more than 300 characters is measured in pieces of about 100, cut after
    // spaces where the comment starts; a string without spaces is cut between letters.
    const QByteArray longRuns[] = {"{ " + QByteArray("AV Wa To fi. ").repeated(30) + "} ",
                                   "'" + QByteArray("AVTaWAYo").repeated(50) + "', "};
    QByteArray line;
    QRandomGenerator random(7);
    while (line.size() < 12000)
        line += random.bounded(12) ? pieces[random.bounded(int(std::size(pieces)))]
                                   : longRuns[random.bounded(2)];
    line.replace("// tail\t", "tail\t"); // a line comment would style the rest of the line
    return line;
}

} // namespace

class TestLineLayout : public QObject {
    Q_OBJECT

private slots:
    // Random edits in a row, each laid out as the component lays it out after a key (caret
    // brought into view), against the whole line laid out afresh.
    void editsInARowAsTheWholeLine_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<QString>("kinds");
        QTest::newRow("typing") << 1 << QStringLiteral("t");
        QTest::newRow("deleting") << 2 << QStringLiteral("d");
        QTest::newRow("pasting pieces with tabs") << 3 << QStringLiteral("p");
        QTest::newRow("opening and closing comments") << 4 << QStringLiteral("c");
        QTest::newRow("at both ends") << 5 << QStringLiteral("e");
        QTest::newRow("everything, lines split and joined") << 6 << QStringLiteral("tdpcej");
    }
    void editsInARowAsTheWholeLine()
    {
        QFETCH(int, seed);
        QFETCH(QString, kinds);
        Styled edited, whole;
        edited.show();
        whole.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edited));
        const QByteArray text = "program p;\r\n" + longLine() + "\r\nend.\r\n";
        edited.SendScintilla(Sci::SCI_SETTEXT, text.constData());
        edited.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        const long line = 1;
        QRandomGenerator random{quint32(seed)};
        const QByteArray inserts[] = {"7", "a", " ",       "\t", "表",  "{",
                                      "}", "'", "\tx\t\t", "AV", "end "};
        for (int step = 0; step < 120; ++step) {
            const long start = edited.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
            const long end = edited.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
            long at = start + long(random.bounded(quint32(end - start + 1)));
            at = edited.SendScintilla(Sci::SCI_POSITIONBEFORE,
                                      edited.SendScintilla(Sci::SCI_POSITIONAFTER, at));
            const QChar kind = kinds.at(int(random.bounded(quint32(kinds.size()))));
            if (kind == QLatin1Char('e'))
                at = random.bounded(2) ? start : end;
            edited.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(at));
            if (kind == QLatin1Char('d') && at < end) {
                const long to = std::min(end, at + 1 + long(random.bounded(40)));
                edited.SendScintilla(
                    Sci::SCI_DELETERANGE, static_cast<unsigned long>(at),
                    edited.SendScintilla(Sci::SCI_POSITIONBEFORE,
                                         edited.SendScintilla(Sci::SCI_POSITIONAFTER, to)) -
                        at);
            } else if (kind == QLatin1Char('p')) {
                edited.SendScintilla(Sci::SCI_ADDTEXT, uintptr_t(20), "x := 'a\tb'; { c }\t9 ");
            } else if (kind == QLatin1Char('c')) {
                edited.SendScintilla(Sci::SCI_ADDTEXT, uintptr_t(1), random.bounded(2) ? "{" : "}");
            } else if (kind == QLatin1Char('j')) {
                // Enter, then Backspace at the start of the new line: two lines, then one.
                edited.SendScintilla(Sci::SCI_NEWLINE);
                xOf(edited, line);
                edited.SendScintilla(Sci::SCI_DELETEBACK);
            } else {
                const QByteArray& piece = inserts[random.bounded(int(std::size(inserts)))];
                edited.SendScintilla(Sci::SCI_ADDTEXT, uintptr_t(piece.size()), piece.constData());
            }
            edited.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
            edited.SendScintilla(Sci::SCI_SCROLLCARET);
            if (step % 8 == 0)
                edited.viewport()->repaint();
            const std::vector<long> ours = xOf(edited, line);
            const QString difference =
                firstDifference(ours, wholeLayoutOf(whole, bytesOf(edited), line));
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("step %1 (%2 at %3): %4")
                                                          .arg(step)
                                                          .arg(kind)
                                                          .arg(at - start)
                                                          .arg(difference)));
        }
    }

    // Typing into the program's own pane, as the user types: each key a layout, and the line
    // where the whole line's layout has it, with the colours the pane gives it.
    void typingInThePaneAsTheWholeLine()
    {
        SourcePane pane(QStringLiteral("Text1"));
        SourcePane whole(QStringLiteral("whole"));
        for (SourcePane* p : {&pane, &whole}) {
            p->resize(400, 200);
            p->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QByteArray line;
        for (int i = 0; line.size() < 70000; ++i)
            line += QByteArray::number(i * 7919 % 100000) + (i % 9 ? ", " : ",\t");
        pane.setText(QString::fromUtf8("const t: array of integer = (" + line + "0);\r\nend.\r\n"));
        pane.setFocus();
        pane.viewport()->repaint();
        for (long at : {35000L, 35001L, 20L, 69990L}) {
            pane.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(at));
            QTest::keyClicks(&pane, QStringLiteral("12\t{3"));
            QTest::keyClick(&pane, Qt::Key_Backspace);
            QTest::keyClicks(&pane, QStringLiteral("} 4"));
            QCoreApplication::processEvents();
            pane.viewport()->repaint();
            whole.setText(pane.text());
            whole.viewport()->repaint();
            whole.SendScintilla(Sci::SCI_STYLESETFORE, 0UL,
                                whole.SendScintilla(Sci::SCI_STYLEGETFORE, 0UL));
            const QString difference = firstDifference(xOf(pane, 0), xOf(whole, 0));
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("typed at %1: %2").arg(at).arg(difference)));
        }
    }

    void caretPositionReachesListeners()
    {
        Styled pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.SendScintilla(Sci::SCI_SETTEXT, "ab\r\n\tcd");
        pane.setFocus();
        QSignalSpy moved(&pane, &QsciScintilla::cursorPositionChanged);
        QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
        pane.viewport()->repaint();
        QTRY_COMPARE(moved.count(), 1);
        // The tab reaches column 5, then two characters.
        QCOMPARE(moved.at(0), (QList<QVariant>{1, 7}));
    }
};

QTEST_MAIN(TestLineLayout)
#include "test_line_layout.moc"

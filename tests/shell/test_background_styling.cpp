// A pane styles what it shows from the lexer's state at the shown lines, not from the top: the
// colours after a far jump, after scrolling back up and after typing must be those of the same
// text styled whole from the start.
#include "document/dialog_helpers.h"

#include "gui/background_styling.h"
#include "gui/editor_window.h"
#include "gui/file_commands.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using Sci = QsciScintillaBase;

namespace {

// Code of the kinds the lexer carries across lines: comments and directives of both kinds,
// strings with quotes in them, an unclosed string, a line comment holding comment openers, an
// asm block with "@end" in it, a property and an exports clause over several lines, Chinese
// text, numbers of every kind, and line breaks of all three sorts.
const char kTricky[] =
    "program p; { 注释\r\n spanning } x := 1;\r\n"
    "(* paren\r\n comment *) y := 2; (*) still open\r\n*)\r\n"
    "{$IFDEF X\r\n  directive goes on }\r\n(*$R+\r\n*) z := 'it''s'; t := 'unclosed\r\n"
    "u := '{not a comment}'; // line { comment (*\r\n"
    "procedure q; asm\r\n  mov ax, 1 { c }\r\n  @end: jmp @end\r\nend;\r\n"
    "type T = class\r\n  property\r\n    X: integer\r\n    read FX write FX;\r\nend;\r\n"
    "exports\r\n  f name 'f'\r\n  index 1;\r\n"
    "n := 1e+5; m := 2.5e-3; h := $ff; c := #$41#10; r := 1..2;\r\n"
    "asm\nnop\nend\nproperty\nread;\nx := 1;\n{ lone\nLF }\n"
    "a;\rasm\rend\r(* cr\r*)\r'str\r"
    "写入 := '中文'; 变量1 := 3;\r\n";

QByteArray repeated(const QByteArray& piece, qsizetype size)
{
    QByteArray text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

// The lexer as it comes, given the whole text and styling it from the start in one go.
class WholeStyled : public QsciScintilla {
public:
    explicit WholeStyled(const QByteArray& text)
    {
        setUtf8(true);
        setLexer(new QsciLexerPascal(this));
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.constData());
        SendScintilla(SCI_COLOURISE, 0UL, -1L);
    }
};

QByteArray paneBytes(QsciScintilla* pane)
{
    const auto length = qsizetype(pane->SendScintilla(Sci::SCI_GETLENGTH));
    return {static_cast<const char*>(pane->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER)),
            length};
}

QByteArray styles(QsciScintilla* pane, long from, long to)
{
    QByteArray s;
    for (long p = from; p < to; ++p)
        s += char(pane->SendScintilla(Sci::SCI_GETSTYLEAT, p));
    return s;
}

// The lines the pane shows, painted now, as the window paints them, with no time for the
// pass in the background in between.
struct Shown {
    long from;
    long to;
};
Shown paintAndShow(QsciScintilla* pane)
{
    pane->viewport()->repaint();
    const long top = pane->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long lines = pane->SendScintilla(Sci::SCI_GETLINECOUNT);
    const long bottom = std::min(top + pane->SendScintilla(Sci::SCI_LINESONSCREEN), lines - 1);
    return {pane->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(top)),
            pane->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(bottom))};
}

// The shown styles against the whole text styled from the start, with the first line that
// differs in the message.
bool shownAsFromTheTop(QsciScintilla* pane, const WholeStyled& whole, QByteArray* why)
{
    const Shown shown = paintAndShow(pane);
    const QByteArray ours = styles(pane, shown.from, shown.to);
    const QByteArray theirs = styles(const_cast<WholeStyled*>(&whole), shown.from, shown.to);
    if (ours == theirs)
        return !ours.isEmpty();
    qsizetype i = 0;
    while (ours[i] == theirs[i])
        ++i;
    const long line = pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, shown.from + long(i));
    *why = "line " + QByteArray::number(line) + " differs at byte " +
           QByteArray::number(shown.from + long(i)) + ": style " +
           QByteArray::number(int(ours[i])) + ", from the top " +
           QByteArray::number(int(theirs[i]));
    return false;
}

} // namespace

class BackgroundStylingTest : public QObject {
    Q_OBJECT
    Form1* form = nullptr;
    std::unique_ptr<QTemporaryDir> dir;

    // Opens `text` as a file through the Open button: a file without markers fills Text1.
    shell::SourcePane* open(const QByteArray& text)
    {
        const QString path = dir->filePath(QStringLiteral("big.pas"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size())
            return nullptr;
        file.close();
        ScriptedDialogs dialogs;
        dialogs.choose(path);
        QTest::mouseClick(form->C1[1], Qt::LeftButton);
        return form->Text1;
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
        form->close();
        QTRY_VERIFY(!shell::windows::existing<Form1>());
    }

    void jumpToTheEndColoursAsFromTheTop_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Whether the window is left alone after Open until the pass in the background is
        // through, as a user looks at the file before jumping: then the jump styles from the
        // slices' carries, and at once mostly from the pieces scanned side by side.
        QTest::addColumn<bool>("settled");
        QByteArray code = repeated(kTricky, 3 * 1024 * 1024);
        QTest::newRow("code") << code << false;
        QTest::newRow("code, settled") << code << true;
        // Comments opened far above the end and never closed: the end lies inside them.
        const QByteArray brace = "{ open\r\n" + code.replace('}', ' ').replace('{', ' ');
        QTest::newRow("unclosed brace") << brace << false;
        QTest::newRow("unclosed brace, settled") << brace << true;
        QTest::newRow("unclosed paren")
            << "(* open\r\n" + repeated(kTricky, 3 * 1024 * 1024).replace(')', ' ') << false;
        // A comment that begins a thousand lines above the end and closes a few lines before
        // it, so it spans the place the view jumps to.
        QByteArray spanning = repeated(kTricky, 3 * 1024 * 1024);
        spanning += "(* spans\r\n" + repeated("  no closing here ) } { '\r\n", 1000 * 27) +
                    "*) after := 1;\r\n" + QByteArray(kTricky).left(200);
        QTest::newRow("comment spanning the target") << spanning << false;
    }
    void jumpToTheEndColoursAsFromTheTop()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, settled);
        shell::SourcePane* pane = open(text);
        QVERIFY(pane);
        const WholeStyled whole(paneBytes(pane));
        if (settled) {
            auto* styling = pane->findChild<shell::BackgroundStyling*>();
            QVERIFY(styling);
            QTRY_VERIFY_WITH_TIMEOUT(styling->settled(), 60000);
        }
        pane->setFocus();
        QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
        QByteArray why;
        QVERIFY2(shownAsFromTheTop(pane, whole, &why), why.constData());
    }

    // Every line styled from its own carry, page by page from the end to the top, so no two
    // pages are styled in one run of the lexer.
    void everyLineColoursAsFromTheTop()
    {
        shell::SourcePane* pane = open(repeated(kTricky, 64 * 1024));
        QVERIFY(pane);
        const WholeStyled whole(paneBytes(pane));
        const long lines = pane->SendScintilla(Sci::SCI_GETLINECOUNT);
        const long page = pane->SendScintilla(Sci::SCI_LINESONSCREEN);
        QVERIFY(page > 2);
        for (long top = lines - page; top > -page; top -= page) {
            pane->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE,
                                static_cast<unsigned long>(std::max(top, 0L)));
            QByteArray why;
            QVERIFY2(shownAsFromTheTop(pane, whole, &why), why.constData());
        }
    }

    // Typing while the pass is under way, far above what is shown next: a key at the top that
    // changes nothing below it, a comment opened at the top that reaches the end, whose lines
    // were styled before, and closed again. No paren comment in the text but the typed ones.
    void typingKeepsTheColoursRight()
    {
        shell::SourcePane* pane =
            open(repeated(kTricky, 3 * 1024 * 1024).replace('(', ' ').replace(')', ' '));
        QVERIFY(pane);
        pane->setFocus();
        QByteArray why;
        auto endAsFromTheTop = [&] {
            QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
            return shownAsFromTheTop(pane, WholeStyled(paneBytes(pane)), &why);
        };
        QTest::keyClicks(pane, QStringLiteral("x"));
        QVERIFY2(endAsFromTheTop(), why.constData());
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(pane, QStringLiteral("(*"));
        QVERIFY2(endAsFromTheTop(), why.constData());

        // Typed into the shown end: the comment closed and a brace comment opened below.
        QTest::keyClick(pane, Qt::Key_Up);
        QTest::keyClick(pane, Qt::Key_Up);
        QTest::keyClicks(pane, QStringLiteral("*) {"));
        QVERIFY2(shownAsFromTheTop(pane, WholeStyled(paneBytes(pane)), &why), why.constData());

        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_Delete);
        QTest::keyClick(pane, Qt::Key_Delete);
        QVERIFY2(endAsFromTheTop(), why.constData());

        // Two changes before the pass catches up with the first: a comment opened in the
        // middle (reached with the scroll bar, the caret put there with the mouse; a brace
        // comment the line may be in is closed first), then a key at the top that changes
        // nothing below it.
        QScrollBar* bar = pane->verticalScrollBar();
        bar->setSliderPosition(bar->maximum() / 2);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QVERIFY2(shownAsFromTheTop(pane, WholeStyled(paneBytes(pane)), &why), why.constData());
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
        QTest::keyClick(pane, Qt::Key_Home);
        QTest::keyClicks(pane, QStringLiteral("} (*"));
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(pane, QStringLiteral("x"));
        QVERIFY2(endAsFromTheTop(), why.constData());

        // Typed into the last line, as after Ctrl+End, where the component restyles to the end
        // of the text after each key: the paren comment from the middle closed there, a brace
        // comment and a string opened.
        QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
        for (const QString& keys : {QStringLiteral("*) x := 1;"), QStringLiteral(" { y"),
                                    QStringLiteral(" } s := '(*")}) {
            QTest::keyClicks(pane, keys);
            QVERIFY2(shownAsFromTheTop(pane, WholeStyled(paneBytes(pane)), &why),
                     qPrintable(keys + QStringLiteral(": ") + QString::fromUtf8(why)));
        }
    }
};

QTEST_MAIN(BackgroundStylingTest)
#include "test_background_styling.moc"

/*
 * Sets up the Pascal editing pane on top of QScintilla and moves its text in and out as UTF-8. The
 * constructor chooses font and colours, gives them to the lexer and then attaches it. Both setText
 * overloads end in replaceText, which swaps the whole document, and text reads it back from
 * Scintilla's own buffer.
 */
#include "shell/source_pane.h"

#include <Qsci/qscilexerpascal.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace shell {

QString SourcePane::paneFontFamily()
{
    // The design font first; on systems without it the closest Song/Ming faces, which share
    // its proportions, before any other Chinese font.
    static const char* const preferred[] = {
        "宋体",
        "SimSun",
        "NSimSun",
        "AR PL UMing CN",
        "AR PL UMing TW",
        "AR PL SungtiL GB",
        "Noto Serif CJK SC",
        "Source Han Serif SC",
        "Noto Sans CJK SC",
        "WenQuanYi Zen Hei",
    };
    // Worked out on the first call and kept for the life of the process, so the application object
    // must exist by then and fonts installed later are not noticed. If no preferred face is
    // installed, the first family for Simplified Chinese is taken, then the application's font.
    static const QString chosen = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : preferred) {
            const QString family = QString::fromUtf8(name);
            if (installed.contains(family, Qt::CaseInsensitive))
                return family;
        }
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!chinese.isEmpty())
            return chinese.first();
        return QGuiApplication::font().family();
    }();
    return chosen;
}

QFont SourcePane::paneFont()
{
    QFont font(paneFontFamily());
    font.setPointSizeF(10.5);
    return font;
}

SourcePane::SourcePane(const QString& objectName, QWidget* parent)
    : QsciScintilla(parent), m_lexer(new QsciLexerPascal(this))
{
    setObjectName(objectName);
    // The pane must be in UTF-8 mode, since replaceText and text exchange raw UTF-8 bytes with it.
    setUtf8(true);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The horizontal range follows the longest line instead of a fixed 2000 pixels.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    // Tracking widens the range but never narrows it, which is why it starts from 1 pixel.
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    for (int m = 0; m < 5; ++m)
        setMarginWidth(m, 0);

    const QFont font = paneFont();
    const QColor paper = palette().color(QPalette::Base);
    const QColor ink = palette().color(QPalette::Text);
    m_lexer->setDefaultFont(font);
    // Style -1 stands for all styles of the lexer. The paper is set the same way, while the ink is
    // only the default colour. The palette is read once, here.
    m_lexer->setFont(font, -1);
    m_lexer->setDefaultPaper(paper);
    m_lexer->setPaper(paper, -1);
    m_lexer->setDefaultColor(ink);
    setLexer(m_lexer);
    setFont(font);
    setCaretForegroundColor(ink);

    connect(this, &QsciScintilla::textChanged, this, &SourcePane::Change);
}

void SourcePane::setText(const QString& text)
{
    replaceText(text.toUtf8());
}

void SourcePane::setText(QString&& text)
{
    QByteArray bytes = text.toUtf8();
    // Released before the pane takes its own copies, whose memory it can then be.
    text = QString();
    replaceText(bytes);
}

void SourcePane::replaceText(const QByteArray& bytes)
{
    // Clearing and appending form one undo step, so a single undo brings the former text back. The
    // length is passed along, so NUL bytes do not end the text early. Appending does not move the
    // caret, hence the explicit jump to the start.
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_GOTOPOS, 0);
}

QString SourcePane::text() const
{
    const auto length = static_cast<qsizetype>(SendScintilla(SCI_GETLENGTH));
    // The pointer leads into Scintilla's buffer and holds only until the next change; fromUtf8
    // copies the bytes at once.
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QString::fromUtf8(bytes, length);
}

} // namespace shell

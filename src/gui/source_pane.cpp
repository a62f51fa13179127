#include "gui/source_pane.h"

#include "core/text_encoding.h"
#include "gui/background_styling.h"
#include "gui/pane_accessible.h"
#include "gui/pane_scroll_width.h"
#include "gui/typed_restyle.h"

#include <Qsci/qscilexerpascal.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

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
    // Only the notices that come before a change: a finished one makes QScintilla count the
    // characters from the start of the text (see pane_accessible.h). Any other flag would let
    // the finished ones through, since Scintilla sends a notice that shares one flag with this.
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    new PaneAccessibility(this);
    setUtf8(true);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The horizontal range follows the longest line instead of a fixed 2000 pixels.
    m_scrollWidth = new PaneScrollWidth(this);
    m_positionCache = static_cast<unsigned long>(SendScintilla(SCI_GETPOSITIONCACHE));
    for (int m = 0; m < 5; ++m)
        setMarginWidth(m, 0);

    const QFont font = paneFont();
    const QColor paper = palette().color(QPalette::Base);
    const QColor ink = palette().color(QPalette::Text);
    m_lexer->setDefaultFont(font);
    m_lexer->setFont(font, -1);
    m_lexer->setDefaultPaper(paper);
    m_lexer->setPaper(paper, -1);
    m_lexer->setDefaultColor(ink);
    setLexer(m_lexer);
    // No fold margin, so no folding: the folder rewrote the level of the line after each typed
    // one, and a changed level makes the component repaint the whole view for its margin.
    SendScintilla(SCI_SETPROPERTY, "fold", "0");
    m_styling = new BackgroundStyling(this);
    setFont(font);
    setCaretForegroundColor(ink);

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) {
                if (type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))
                    emit Change();
            });
}

namespace {
// Scintilla lays a line out again in full, measuring each of its pieces, whenever it changes.
// For a line of this length or more the pane keeps the measured widths of far more pieces,
// so that a keystroke measures only the pieces it changed: about ten times faster on a long
// generated line, for some 20 MB once the cache is full.
constexpr qsizetype kLongLine = 64 * 1024;
constexpr unsigned long kLongLinePieces = 1 << 20;

qsizetype longestLine(QByteArrayView text, qsizetype& breaks)
{
    breaks = 0;
    if (text.isEmpty())
        return 0;
    qsizetype longest = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (const void* hit = std::memchr(p, '\n', size_t(end - p))) {
        const char* const lineEnd = static_cast<const char*>(hit);
        longest = std::max(longest, qsizetype(lineEnd - p));
        p = lineEnd + 1;
        ++breaks;
    }
    return std::max(longest, qsizetype(end - p));
}
} // namespace

void SourcePane::setText(const QString& text)
{
    replaceText(text.toUtf8());
}

bool SourcePane::setUtf8Text(QByteArray&& utf8)
{
    const QByteArray bytes = std::move(utf8);
    return replaceText(bytes);
}

bool SourcePane::replaceText(const QByteArray& bytes, bool undoable)
{
    qsizetype breaks = 0;
    const qsizetype longest = longestLine(bytes, breaks);
    // Room for what the user types. Without it the editor grows its text and style buffers
    // at one of the first keystrokes, copying the whole text: tens of milliseconds for a big
    // file.
    const qsizetype room = bytes.size() + bytes.size() / 64 + 65536;
    if (!roomFor(room, breaks))
        return false;
    // The component either throws when its buffers cannot grow or notes it in its status; in
    // both cases the one undo step of the change puts the old text back. A load's one step is
    // the removal alone (turning the recording off and on would end a compound step).
    SendScintilla(SCI_SETSTATUS, SC_STATUS_OK);
    if (undoable)
        SendScintilla(SCI_BEGINUNDOACTION);
    m_loadReplacedText = !undoable && SendScintilla(SCI_GETLENGTH) > 0;
    bool outOfMemory = false;
    try {
        SendScintilla(SCI_CLEARALL);
        SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(room));
        if (undoable)
            // uintptr_t: the overload for a text, whatever the width of long (32 bits on
            // Windows).
            SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.constData());
        else
            appendForLoad(bytes);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (undoable)
        SendScintilla(SCI_ENDUNDOACTION);
    if (outOfMemory || SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC) {
        SendScintilla(SCI_SETSTATUS, SC_STATUS_OK);
        if (undoable)
            SendScintilla(SCI_UNDO);
        else
            revertLoad();
        return false;
    }
    adaptToLineLength(longest);
    // The caret and the view to the start without making sure the caret is in view, which
    // would lay out the first line before it is styled: unstyled, a long line is one run of
    // text, measured far more slowly than its styled pieces.
    SendScintilla(SCI_SETEMPTYSELECTION, 0);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, 0);
    SendScintilla(SCI_SETXOFFSET, 0);
    return true;
}

void SourcePane::adaptToLineLength(qsizetype longest)
{
    const bool longLines = longest >= kLongLine;
    SendScintilla(SCI_SETPOSITIONCACHE, longLines ? kLongLinePieces : m_positionCache);
    // Following the width of a line that long costs a quarter of its layout time again; its
    // width is estimated from its length instead.
    m_scrollWidth->follow(!longLines);
    if (!longLines)
        return;
    const auto digit = static_cast<long>(SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "0"));
    SendScintilla(SCI_SETSCROLLWIDTH,
                  static_cast<unsigned long>(qMin<qsizetype>(qsizetype(digit) * longest,
                                                             std::numeric_limits<int>::max())));
}

QString SourcePane::text() const
{
    return document::encoding::fromUtf8Exactly(utf8());
}

QByteArrayView SourcePane::utf8() const
{
    const auto length = static_cast<qsizetype>(SendScintilla(SCI_GETLENGTH));
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(bytes, length);
}

void SourcePane::keyPressEvent(QKeyEvent* event)
{
    // The component takes a key's text only when its first unit is printable, which the high
    // half of a surrogate pair is not. An input method's commit goes in character by character,
    // pairs whole, through the same path as typing (overtype and the selection included).
    const QString typed = event->text();
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const bool outsideBmp = typed.size() >= 2 && typed[0].isHighSurrogate() &&
                            typed[1].isLowSurrogate() &&
                            QChar::isPrint(QChar::surrogateToUcs4(typed[0], typed[1]));
    if (outsideBmp && !(event->modifiers() & commands) && !isReadOnly()) {
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        inputMethodEvent(&commit);
        event->accept();
        return;
    }
    if (!(event->modifiers() & commands) && !typed.isEmpty() && typed[0].isPrint() &&
        typeIntoLongLine(typed)) {
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

bool SourcePane::typeIntoLongLine(const QString& typed)
{
    // The component lays the changed line out to keep the caret in view before the line is
    // styled again, and once more when the paint has restyled it: twice a key, each a long
    // line's pieces measured one by one. Here the character goes in as the component types it
    // (one undo step with the keys typed before it), the line is styled, and only then is the
    // caret brought into view. Only the plain case: one empty selection, inserting.
    if (isReadOnly() || SendScintilla(SCI_GETOVERTYPE) || SendScintilla(SCI_GETSELECTIONS) != 1 ||
        !SendScintilla(SCI_GETSELECTIONEMPTY) || SendScintilla(SCI_AUTOCACTIVE) ||
        SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0)
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    // Text above still to be restyled (a change not yet painted) is left to the component,
    // which restyles from there: styled here, this line would mark it done.
    if (SendScintilla(SCI_GETLINEENDPOSITION, line) - start < kLongLine ||
        SendScintilla(SCI_GETENDSTYLED) < start)
        return false;
    const QByteArray bytes = typed.toUtf8();
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    const long end = line + 1 < lines
                         ? SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                         : SendScintilla(SCI_GETLENGTH);
    const bool wasStyled = m_styling->lineStyled(line) && SendScintilla(SCI_GETENDSTYLED) >= end;
    SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(caret), bytes.constData());
    SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret + bytes.size()));
    restyleTyped(this, line, caret, long(bytes.size()), wasStyled);
    SendScintilla(SCI_SCROLLCARET);
    SendScintilla(SCI_CHOOSECARETX);
    // The caret shown steadily while typing, its blinking started again, as after a key.
    const long period = SendScintilla(SCI_GETCARETPERIOD);
    SendScintilla(SCI_SETCARETPERIOD, static_cast<unsigned long>(period + 1));
    SendScintilla(SCI_SETCARETPERIOD, static_cast<unsigned long>(period));
    const char32_t first = typed.toUcs4().value(0);
    emit SCN_CHARADDED(int(first));
    return true;
}

QVariant SourcePane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // QScintilla answers with the paragraph between blank lines, which in a program can be the
    // whole text, and the caret's place in it in bytes.
    if (query != Qt::ImSurroundingText && query != Qt::ImCursorPosition)
        return QsciScintilla::inputMethodQuery(query);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end =
        query == Qt::ImCursorPosition ? caret : SendScintilla(SCI_GETLINEENDPOSITION, line);
    const QString text = textRange(this, start, end);
    if (query == Qt::ImCursorPosition)
        return int(text.size());
    return text;
}

} // namespace shell

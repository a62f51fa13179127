#include "gui/pane_accessible.h"

#include "core/text_encoding.h"
#include "gui/atspi_guard.h"

#include <Qsci/qsciscintillabase.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QTimer>

#include <algorithm>

namespace shell {

namespace {

using Sci = QsciScintillaBase;
constexpr int utf32 = Sci::SC_LINECHARACTERINDEX_UTF32;

long send(const Sci* pane, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return pane->SendScintilla(message, wParam, lParam);
}

// Asked for every class name of an object, most derived first, before the editor's own
// factory is asked for its base class: a pane with a PaneAccessibility is answered here.
QAccessibleInterface* paneFactory(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() &&
        className == QLatin1String(object->metaObject()->className()) &&
        PaneAccessibility::of(object))
        return new PaneAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QString rgb(long colour)
{
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(colour & 0xff)
        .arg((colour >> 8) & 0xff)
        .arg((colour >> 16) & 0xff);
}

void addAttribute(QString& attributes, const char* name, const QString& value)
{
    attributes += QLatin1String(name) + QLatin1Char(':') + value + QLatin1Char(';');
}

} // namespace

PaneAccessibility::PaneAccessibility(QsciScintillaBase* pane) : QObject(pane), m_pane(pane)
{
    setObjectName(QStringLiteral("paneAccessibility"));
    static const bool installed = [] {
        QAccessible::installFactory(paneFactory);
        return true;
    }();
    Q_UNUSED(installed);
    guardAtSpiRequests();
    connect(pane, &Sci::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                modified(position, type, length);
            });
    connect(pane, &Sci::SCN_UPDATEUI, this, &PaneAccessibility::updated);
    connect(pane, &Sci::QSCN_SELCHANGED, this, [this](bool yes) { m_selection = yes; });
}

PaneAccessibility* PaneAccessibility::of(const QObject* pane)
{
    return pane->findChild<PaneAccessibility*>(QStringLiteral("paneAccessibility"),
                                               Qt::FindDirectChildrenOnly);
}

void PaneAccessibility::ensureIndex() const
{
    // Built on first use: a pane nobody reads keeps no index, and the open of a big file pays
    // nothing for it. Scintilla keeps it up to date line by line from then on.
    if (!m_indexed) {
        send(m_pane, Sci::SCI_ALLOCATELINECHARACTERINDEX, utf32);
        m_indexed = true;
    }
}

int PaneAccessibility::offsetAt(long position) const
{
    ensureIndex();
    const long line = send(m_pane, Sci::SCI_LINEFROMPOSITION, position);
    const long lineStart = send(m_pane, Sci::SCI_POSITIONFROMLINE, line);
    return int(send(m_pane, Sci::SCI_INDEXPOSITIONFROMLINE, line, utf32) +
               send(m_pane, Sci::SCI_COUNTCHARACTERS, lineStart, position));
}

long PaneAccessibility::positionAt(int offset) const
{
    // An offset from outside the text stands for its nearer end.
    if (offset <= 0)
        return 0;
    if (offset >= characterCount())
        return send(m_pane, Sci::SCI_GETLENGTH);
    const long line = send(m_pane, Sci::SCI_LINEFROMINDEXPOSITION, offset, utf32);
    const long lineOffset = send(m_pane, Sci::SCI_INDEXPOSITIONFROMLINE, line, utf32);
    return send(m_pane, Sci::SCI_POSITIONRELATIVE, send(m_pane, Sci::SCI_POSITIONFROMLINE, line),
                offset - lineOffset);
}

int PaneAccessibility::characterCount() const
{
    return offsetAt(send(m_pane, Sci::SCI_GETLENGTH));
}

int PaneAccessibility::cursorOffset() const
{
    if (!m_cursorConverted) {
        m_cursorOffset = offsetAt(m_cursorPosition);
        m_cursorConverted = true;
    }
    return m_cursorOffset;
}

void PaneAccessibility::modified(int position, int type, int length)
{
    sendPendingInsert();
    if (!QAccessible::isActive())
        return; // nobody would receive the event: Qt drops it
    if (type & Sci::SC_MOD_BEFOREDELETE) {
        // The text is still there to be read.
        QAccessibleTextRemoveEvent event(m_pane, offsetAt(position),
                                         textRange(m_pane, position, position + length));
        QAccessible::updateAccessibility(&event);
    } else if (type & Sci::SC_MOD_BEFOREINSERT) {
        m_insertAt = position;
        m_insertLength = length;
        // A pane that is not painted sends no update; the event must not wait for one.
        QTimer::singleShot(0, this, &PaneAccessibility::sendPendingInsert);
    }
}

void PaneAccessibility::insertedQuietly(long position, long length)
{
    if (length <= 0)
        return;
    if (m_insertAt >= 0 && m_insertAt + m_insertLength == position) {
        m_insertLength += length;
        return;
    }
    modified(int(position), Sci::SC_MOD_BEFOREINSERT, int(length));
}

void PaneAccessibility::sendPendingInsert()
{
    if (m_insertAt < 0)
        return;
    const long at = m_insertAt;
    m_insertAt = -1;
    // Every change is announced before it is made, and this runs before the next one: the
    // pane's text is now the text just after that insertion.
    QAccessibleTextInsertEvent event(m_pane, offsetAt(at),
                                     textRange(m_pane, at, at + m_insertLength));
    QAccessible::updateAccessibility(&event);
}

void PaneAccessibility::updated()
{
    sendPendingInsert();
    const long position = send(m_pane, Sci::SCI_GETCURRENTPOS);
    if (!QAccessible::isActive()) {
        m_cursorPosition = position;
        m_cursorConverted = false;
        return;
    }
    const int before = cursorOffset();
    m_cursorPosition = position;
    m_cursorOffset = offsetAt(position);
    m_cursorConverted = true;
    if (m_cursorOffset != before) {
        QAccessibleTextCursorEvent event(m_pane, m_cursorOffset);
        QAccessible::updateAccessibility(&event);
    }
}

PaneAccessible::PaneAccessible(QWidget* pane) : QAccessibleWidget(pane, QAccessible::EditableText)
{
}

QsciScintillaBase* PaneAccessible::pane() const
{
    return static_cast<QsciScintillaBase*>(widget());
}

const PaneAccessibility& PaneAccessible::index() const
{
    return *PaneAccessibility::of(widget());
}

QAccessible::State PaneAccessible::state() const
{
    QAccessible::State st = QAccessibleWidget::state();
    st.selectableText = true;
    st.multiLine = true;
    if (send(pane(), Sci::SCI_GETREADONLY))
        st.readOnly = true;
    else
        st.editable = true;
    return st;
}

void* PaneAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void PaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && index().hasSelection()) {
        *startOffset = index().offsetAt(send(pane(), Sci::SCI_GETSELECTIONSTART));
        *endOffset = index().offsetAt(send(pane(), Sci::SCI_GETSELECTIONEND));
    }
}

int PaneAccessible::selectionCount() const
{
    return index().hasSelection() ? 1 : 0;
}

void PaneAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void PaneAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        send(pane(), Sci::SCI_CLEARSELECTIONS);
}

void PaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // Offsets outside the text select to its ends (positionAt).
    if (selectionIndex != 0)
        return;
    send(pane(), Sci::SCI_SETSELECTIONSTART, index().positionAt(startOffset));
    send(pane(), Sci::SCI_SETSELECTIONEND, index().positionAt(endOffset));
}

int PaneAccessible::cursorPosition() const
{
    return index().cursorOffset();
}

void PaneAccessible::setCursorPosition(int position)
{
    send(pane(), Sci::SCI_GOTOPOS, index().positionAt(position));
}

QString PaneAccessible::text(int startOffset, int endOffset) const
{
    // Clamped to the text; a reversed range is empty.
    if (endOffset <= startOffset)
        return QString();
    return textBetween(index().positionAt(startOffset), index().positionAt(endOffset));
}

int PaneAccessible::characterCount() const
{
    return index().characterCount();
}

// An offset of -1 stands for the end of the text; -1 for an empty text or an offset outside.
long PaneAccessible::validPosition(int offset) const
{
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    if (count == 0 || offset < 0 || offset > count)
        return -1;
    return index().positionAt(offset);
}

// The stretch of the given kind around a byte position. Outside a word, the word before
// counts; sentences and paragraphs are not told apart in program text.
bool PaneAccessible::boundaries(long position, QAccessible::TextBoundaryType type, long* start,
                                long* end) const
{
    const Sci* p = pane();
    switch (type) {
    case QAccessible::CharBoundary:
        *start = position;
        *end = send(p, Sci::SCI_POSITIONAFTER, position);
        return true;
    case QAccessible::WordBoundary:
        *start = send(p, Sci::SCI_WORDSTARTPOSITION, position, 1);
        *end = send(p, Sci::SCI_WORDENDPOSITION, position, 1);
        if (*start == *end) {
            *end = send(p, Sci::SCI_WORDSTARTPOSITION, position, 0);
            if (*end == 0)
                return false;
            *start = send(p, Sci::SCI_WORDSTARTPOSITION, *end, 1);
        }
        return true;
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
        return false;
    case QAccessible::LineBoundary: {
        const long line = send(p, Sci::SCI_LINEFROMPOSITION, position);
        *start = send(p, Sci::SCI_POSITIONFROMLINE, line);
        *end = send(p, Sci::SCI_POSITIONFROMLINE, line + 1);
        return *start != *end; // false after the last line end
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = send(p, Sci::SCI_GETLENGTH);
        return true;
    }
    return true;
}

QString PaneAccessible::textBetween(long start, long end) const
{
    return textRange(pane(), start, end);
}

QString PaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const long position = validPosition(offset);
    long start = 0, end = 0;
    if (position < 0 || !boundaries(position, boundaryType, &start, &end) || start == 0 ||
        !boundaries(start - 1, boundaryType, &start, &end))
        return QString();
    *startOffset = index().offsetAt(start);
    *endOffset = index().offsetAt(end);
    return textBetween(start, end);
}

QString PaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const long position = validPosition(offset);
    long start = 0, end = 0;
    if (position < 0 || !boundaries(position, boundaryType, &start, &end) ||
        end >= send(pane(), Sci::SCI_GETLENGTH) || !boundaries(end, boundaryType, &start, &end))
        return QString();
    *startOffset = index().offsetAt(start);
    *endOffset = index().offsetAt(end);
    return textBetween(start, end);
}

QString PaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const long position = validPosition(offset);
    long start = 0, end = 0;
    if (position < 0 || !boundaries(position, boundaryType, &start, &end))
        return QString();
    *startOffset = index().offsetAt(start);
    *endOffset = index().offsetAt(end);
    return textBetween(start, end);
}

QFont PaneAccessible::fontForStyle(int style) const
{
    char family[64];
    const long length = pane()->SendScintilla(Sci::SCI_STYLEGETFONT, style, family);
    return QFont(QString::fromUtf8(family, int(length)),
                 int(send(pane(), Sci::SCI_STYLEGETSIZE, style)),
                 int(send(pane(), Sci::SCI_STYLEGETWEIGHT, style)),
                 send(pane(), Sci::SCI_STYLEGETITALIC, style) != 0);
}

QRect PaneAccessible::characterRect(int offset) const
{
    // Past the end of the text there is no character: an empty rectangle, which a union of
    // rectangles leaves out.
    if (offset < 0 || offset > characterCount())
        return QRect();
    return rectAt(index().positionAt(offset));
}

// Where the character at a byte position is drawn, on the screen.
QRect PaneAccessible::rectAt(long position) const
{
    const QFontMetrics metrics(fontForStyle(int(send(pane(), Sci::SCI_GETSTYLEAT, position))));
    // The position goes in the second parameter: in the first it would be ignored and every
    // character would be placed where the text begins.
    QRect rect(int(send(pane(), Sci::SCI_POINTXFROMPOSITION, 0, position)),
               int(send(pane(), Sci::SCI_POINTYFROMPOSITION, 0, position)),
               metrics.horizontalAdvance(
                   textBetween(position, send(pane(), Sci::SCI_POSITIONAFTER, position))),
               metrics.height());
    rect.moveTo(pane()->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

QRect PaneAccessible::rangeRect(int startOffset, int endOffset) const
{
    const int count = characterCount();
    if (endOffset == -1)
        endOffset = count;
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = std::clamp(endOffset, 0, count);
    if (endOffset <= startOffset)
        return QRect();
    const Sci* p = pane();
    const long start = index().positionAt(startOffset);
    const long end = index().positionAt(endOffset);
    // As the union of every character's rectangle from start to end, both included, but
    // without laying out every line of a long range: the first and the last line, and those
    // on screen. Every line begins at the same x, so the union reaches the text's left edge
    // as soon as the range holds a line start.
    QRect rect = rectAt(start) | rectAt(end);
    const long firstLine = send(p, Sci::SCI_LINEFROMPOSITION, start);
    const long lastLine = send(p, Sci::SCI_LINEFROMPOSITION, end);
    const long firstShown =
        send(p, Sci::SCI_DOCLINEFROMVISIBLE, send(p, Sci::SCI_GETFIRSTVISIBLELINE));
    const long lastShown = firstShown + send(p, Sci::SCI_LINESONSCREEN) + 1;
    const auto addLine = [&](long line) {
        if (line < firstLine || line > lastLine)
            return;
        const long lineStart = std::max(start, send(p, Sci::SCI_POSITIONFROMLINE, line));
        const long lineEnd = std::min(end, send(p, Sci::SCI_GETLINEENDPOSITION, line));
        rect |= rectAt(lineStart);
        if (lineEnd > lineStart)
            rect |= rectAt(send(p, Sci::SCI_POSITIONBEFORE, lineEnd));
    };
    addLine(firstLine);
    for (long line = std::max(firstLine + 1, firstShown); line < lastLine && line <= lastShown;
         ++line)
        addLine(line);
    addLine(lastLine);
    return rect;
}

int PaneAccessible::offsetAtPoint(const QPoint& point) const
{
    // A point outside the text's area is on no character (and taking the area's place from
    // it could overflow).
    const QWidget* area = pane()->viewport();
    if (!QRect(area->mapToGlobal(QPoint(0, 0)), area->size()).contains(point))
        return -1;
    const QPoint p = area->mapFromGlobal(point);
    const long position = send(pane(), Sci::SCI_POSITIONFROMPOINT, p.x(), p.y());
    return position >= 0 ? index().offsetAt(position) : -1;
}

void PaneAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // Offsets outside the text scroll to its ends (positionAt).
    send(pane(), Sci::SCI_SCROLLRANGE, index().positionAt(endIndex),
         index().positionAt(startIndex));
}

// The run of characters in the style of the one at `offset` (clamped to the text), and that
// style as CSS-like attributes. A run is looked for no further than kAttributeReach bytes
// either way, so a comment of many megabytes answers at once; a reader that goes on at the
// run's end is told the rest.
QString PaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    constexpr long kAttributeReach = 64 * 1024;
    const Sci* p = pane();
    const long length = send(p, Sci::SCI_GETLENGTH);
    const long position = index().positionAt(offset);
    const long style = send(p, Sci::SCI_GETSTYLEAT, position);

    long start = position;
    const long startLimit = std::max(0L, position - kAttributeReach);
    while (start > startLimit) {
        const long before = send(p, Sci::SCI_POSITIONBEFORE, start);
        if (send(p, Sci::SCI_GETSTYLEAT, before) != style)
            break;
        start = before;
    }
    long end = std::min(length, send(p, Sci::SCI_POSITIONAFTER, position));
    const long endLimit = std::min(length, position + kAttributeReach);
    while (end < endLimit && send(p, Sci::SCI_GETSTYLEAT, end) == style)
        end = send(p, Sci::SCI_POSITIONAFTER, end);
    *startOffset = index().offsetAt(start);
    *endOffset = index().offsetAt(end);

    QString attrs;
    addAttribute(attrs, "background-color", rgb(send(p, Sci::SCI_STYLEGETBACK, style)));
    addAttribute(attrs, "color", rgb(send(p, Sci::SCI_STYLEGETFORE, style)));
    const QFont font = fontForStyle(int(style));
    QString family = font.family();
    for (const char c : {'\\', ':', ',', '=', ';', '"'})
        family.replace(QLatin1Char(c), QStringLiteral("\\") + QLatin1Char(c));
    // The attribute name is spelt as assistive technologies have always received it here.
    addAttribute(attrs, "font-familly", QLatin1Char('"') + family + QLatin1Char('"'));
    addAttribute(attrs, "font-size", QStringLiteral("%1pt").arg(int(font.pointSize())));
    const QFont::Style fontStyle = font.style();
    addAttribute(attrs, "font-style",
                 QLatin1String(fontStyle == QFont::StyleItalic    ? "italic"
                               : fontStyle == QFont::StyleOblique ? "oblique"
                                                                  : "normal"));
    addAttribute(attrs, "font-weight",
                 QLatin1String(font.weight() > QFont::Normal ? "bold" : "normal"));
    if (send(p, Sci::SCI_STYLEGETUNDERLINE, style))
        addAttribute(attrs, "text-underline-type", QStringLiteral("single"));
    return attrs;
}

void PaneAccessible::deleteText(int startOffset, int endOffset)
{
    // A reversed range is empty: nothing goes.
    if (endOffset <= startOffset)
        return;
    addSelection(startOffset, endOffset);
    pane()->SendScintilla(Sci::SCI_REPLACESEL, "");
}

void PaneAccessible::insertText(int offset, const QString& text)
{
    pane()->SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(index().positionAt(offset)),
                          text.toUtf8().constData());
}

void PaneAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // A reversed range is the empty one at its start.
    addSelection(startOffset, std::max(startOffset, endOffset));
    pane()->SendScintilla(Sci::SCI_REPLACESEL, text.toUtf8().constData());
}

QString textRange(const QsciScintillaBase* pane, long start, long end)
{
    if (end <= start)
        return QString(); // a reversed range would have the editor write before the buffer
    QByteArray bytes(end - start + 1, '\0');
    pane->SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, bytes.data());
    return document::encoding::fromUtf8Exactly(QByteArrayView(bytes.constData(), bytes.size() - 1));
}

} // namespace shell

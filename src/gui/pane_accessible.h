#pragma once

#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QObject>

class QsciScintillaBase;

namespace shell {

// The pane's text between two byte positions.
QString textRange(const QsciScintillaBase* pane, long start, long end);

// What a screen reader hears from a pane and what it may ask of it, at a cost that does not
// grow with the caret's distance from the top of the text.
//
// The pane's editor counts character offsets from the start of the text for every one of
// them; here a character offset is the line's entry in the editor's line character index
// plus the characters from the line start. The offsets, texts and events are otherwise the
// ones a pane without this class would report: offsets count Unicode code points, so an
// emoji is one character and CR LF two.
//
// The pane asks for no notification of a finished insertion or deletion (they cost a count
// from the start of the text each, whether a screen reader listens or not), only for the
// notices that come before one; text events are built from those. Nothing is converted and
// no index is kept while no assistive technology is active and nothing asks.
//
// Offsets and ranges come from other programs: every one is clamped to the text (a reversed
// range is empty), no arithmetic on them can overflow, and no answer walks more than a
// bounded stretch of the text (see also atspi_guard.h).
class PaneAccessibility : public QObject {
    Q_OBJECT
public:
    // Attaches to `pane`; from then on the pane's accessible interface is a PaneAccessible.
    // The pane must send the before-insert and before-delete notifications.
    explicit PaneAccessibility(QsciScintillaBase* pane);
    static PaneAccessibility* of(const QObject* pane);

    // Byte position in the pane's text <-> character offset. An offset outside the text gives
    // the position of its nearer end.
    int offsetAt(long position) const;
    long positionAt(int offset) const;
    int characterCount() const;

    // The caret's offset as of the pane's last screen update, -1 before the first.
    int cursorOffset() const;
    bool hasSelection() const { return m_selection; }

    // Text put in at `position` while the pane sent no notifications (Open fills a pane so, a
    // piece at a time): announced as an insertion, with one just before it that is still to
    // go out.
    void insertedQuietly(long position, long length);

private:
    void modified(int position, int type, int length);
    void updated();
    void sendPendingInsert();
    void ensureIndex() const;

    QsciScintillaBase* m_pane;
    mutable bool m_indexed = false;
    bool m_selection = false;
    // The caret as of the last screen update: its byte position, and its offset once converted.
    long m_cursorPosition = -1;
    mutable int m_cursorOffset = -1;
    mutable bool m_cursorConverted = true;
    // An insertion announced but not yet made: its event is sent once the text is in.
    long m_insertAt = -1;
    long m_insertLength = 0;
};

// The accessible interface of a pane with a PaneAccessibility.
class PaneAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit PaneAccessible(QWidget* pane);

    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // The union of the character rectangles from startOffset to endOffset (both included, -1
    // for the end), as Qt's AT-SPI bridge would build it one character at a time; clamped to
    // the text and at a cost that does not grow with the range. Empty for an empty range.
    QRect rangeRect(int startOffset, int endOffset) const;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    QsciScintillaBase* pane() const;
    const PaneAccessibility& index() const;
    long validPosition(int offset) const;
    bool boundaries(long position, QAccessible::TextBoundaryType type, long* start,
                    long* end) const;
    QString textBetween(long start, long end) const;
    QRect rectAt(long position) const;
    QFont fontForStyle(int style) const;
};

} // namespace shell

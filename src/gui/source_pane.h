#pragma once

#include <Qsci/qsciscintilla.h>

class QsciLexerPascal;

namespace shell {

class BackgroundStyling;
class PaneScrollWidth;

// One of the two panes of the main window: a plain multi-line editor for Pascal text.
// Its text always uses CR LF line breaks (Enter inserts CR LF, pasted text is converted),
// it never wraps, shows both scroll bars, and colours Pascal syntax in the pane font.
class SourcePane : public QsciScintilla {
    Q_OBJECT
public:
    explicit SourcePane(const QString& objectName, QWidget* parent = nullptr);

    // Replaces the whole text as one undoable step. Unlike QsciScintilla::setText this keeps
    // NUL characters, so a file's text reaches the pane unchanged.
    void setText(const QString& text) override;
    // The same from UTF-8 bytes, which the pane takes as they are; they are released once it
    // holds them. False, with the pane's text as it was, when memory ran out.
    bool setUtf8Text(QByteArray&& utf8);
    // Open's way of filling the pane (pane_load.cpp): the new text is where the pane's undo
    // history starts, as after opening a file in any editor, so the pane keeps no copy of it
    // for undoing. Until commitLoad the old text can still be put back with revertLoad, which
    // Open uses when the other pane cannot take its text. False, with the old text back, when
    // memory ran out.
    bool loadUtf8Text(QByteArray&& utf8);
    void revertLoad();
    void commitLoad();
    // The same from a file read a piece at a time (pane_fill.h).
    class Fill;
    // The whole text, NUL characters included (QsciScintilla::text stops at the first one).
    QString text() const;
    // The same as the component holds it, in UTF-8, without a copy: valid until the text
    // next changes.
    QByteArrayView utf8() const;

    // An input method is shown the caret's line, and the caret's place in it as an index into
    // that string (QScintilla gives the paragraph between blank lines and a byte offset).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The family the panes use: the first installed of a Song/Ming-style list, then any
    // font for Simplified Chinese, then the application font.
    static QString paneFontFamily();
    static QFont paneFont();

protected:
    // A key whose text is a character outside the Basic Multilingual Plane (an emoji, a rare
    // Chinese character) is inserted: the editor component drops the two halves of its pair.
    void keyPressEvent(QKeyEvent* event) override;

Q_SIGNALS:
    // Every change of the text, typed or set (undo and redo included). Sent as the change
    // begins: a handler still reads the text before it.
    void Change();

private:
    // Never sent: the pane asks the component for the notices before a change only, and
    // QsciScintilla sends this one after it. Change() is the pane's signal; connecting to this
    // one does not compile.
    void textChanged() = delete;

    // As one undoable step, or as Open loads.
    bool replaceText(const QByteArray& utf8, bool undoable = true);
    void appendForLoad(const QByteArray& utf8);
    // Whether the memory is there for buffers of `bytes` and an index of that many lines.
    static bool roomFor(qsizetype bytes, qsizetype lines);
    // Settings that keep a very long line workable; `longest` in bytes.
    void adaptToLineLength(qsizetype longest);
    // A printable key's text typed into a line of a very long one; false where it is left to
    // the component.
    bool typeIntoLongLine(const QString& typed);

    QsciLexerPascal* m_lexer;
    PaneScrollWidth* m_scrollWidth;
    BackgroundStyling* m_styling;
    unsigned long m_positionCache = 0; // the component's own size of its width cache
    bool m_loadReplacedText = false;   // the load's undo step holds an old text to put back
};

} // namespace shell

#pragma once

#include <Qsci/qsciscintilla.h>

class QsciLexerPascal;

namespace shell {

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
    // The whole text, NUL characters included (QsciScintilla::text stops at the first one).
    QString text() const;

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

    bool replaceText(const QByteArray& utf8);
    // Settings that keep a very long line workable; `longest` in bytes.
    void adaptToLineLength(qsizetype longest);

    QsciLexerPascal* m_lexer;
    PaneScrollWidth* m_scrollWidth;
    unsigned long m_positionCache = 0; // the component's own size of its width cache
};

} // namespace shell

#pragma once

#include <QObject>
#include <QString>

namespace document {

// A plain text buffer with a selection, in which an opened file is searched and split. It is
// never shown. Positions count UTF-16 characters of Text(), a CR LF pair as two.
class TextBuffer : public QObject {
    Q_OBJECT
public:
    explicit TextBuffer(QObject* parent = nullptr) : QObject(parent) {}

    enum FindOption { NoOptions = 0, WholeWord = 1, MatchCase = 2 };
    Q_DECLARE_FLAGS(FindOptions, FindOption)

    const QString& Text() const { return m_text; }
    // Replaces the whole text; the selection becomes empty at the start.
    void setText(const QString& text);
    void setText(QString&& text);
    // Hands the whole text over, leaving the buffer empty.
    QString takeText();

    // Searches from start to the end of the text; the case is ignored unless MatchCase is
    // given. A match found selects it. Returns its position, or -1 (the selection is then
    // left as it was).
    qsizetype Find(const QString& what, qsizetype start, FindOptions options = NoOptions);

    qsizetype SelStart() const { return m_selStart; }
    // Clamped to the text; moving the start keeps as much of the length as still fits.
    void setSelStart(qsizetype start);
    qsizetype SelLength() const { return m_selLength; }
    void setSelLength(qsizetype length);
    QString SelText() const { return m_text.mid(m_selStart, m_selLength); }
    // Replaces the selection; an empty text cuts it. The selection then is empty, after the
    // inserted text.
    void setSelText(const QString& text);

private:
    QString m_text;
    qsizetype m_selStart = 0;
    qsizetype m_selLength = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TextBuffer::FindOptions)

} // namespace document

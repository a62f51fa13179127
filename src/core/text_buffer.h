#pragma once

#include <QObject>
#include <QString>

namespace document {

// A plain text buffer in which an opened file is searched and split. It is never shown.
// Positions count UTF-16 characters of Text(), a CR LF pair as two.
class TextBuffer : public QObject {
    Q_OBJECT
public:
    explicit TextBuffer(QObject* parent = nullptr) : QObject(parent) {}

    enum FindOption { NoOptions = 0, WholeWord = 1 };
    Q_DECLARE_FLAGS(FindOptions, FindOption)

    const QString& Text() const { return m_text; }
    // Replaces the whole text.
    void setText(QString&& text);
    // Hands the whole text over, leaving the buffer empty.
    QString takeText();

    // Searches from start to the end of the text, the case ignored. Returns the position of
    // the first match, or -1.
    qsizetype Find(const QString& what, qsizetype start, FindOptions options = NoOptions) const;

private:
    QString m_text;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TextBuffer::FindOptions)

} // namespace document

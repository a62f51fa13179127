#include "core/text_buffer.h"

#include "core/word_boundary.h"

#include <utility>

namespace document {

void TextBuffer::setText(QString&& text)
{
    m_text = std::move(text);
}

QString TextBuffer::takeText()
{
    return std::exchange(m_text, QString());
}

qsizetype TextBuffer::Find(const QString& what, qsizetype start, FindOptions options) const
{
    if (what.isEmpty() || start < 0)
        return -1;
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    // A first character that has no case (the brace of a marker) is searched for as it is,
    // which is several times faster than a search that folds every character of a large text.
    const QChar first = what.front();
    const bool exactFirst = first.unicode() < 0x80 && !first.isLetter();
    const QStringView text(m_text);
    for (qsizetype from = start; from <= text.size() - what.size();) {
        const qsizetype at = exactFirst ? text.indexOf(first, from) : text.indexOf(what, from, cs);
        if (at < 0 || at > text.size() - what.size())
            return -1;
        const bool matches =
            !exactFirst ||
            text.sliced(at + 1, what.size() - 1).compare(QStringView(what).sliced(1), cs) == 0;
        if (matches && (!options.testFlag(WholeWord) || standsAsWord(text, at, what.size())))
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace document

#include "core/text_buffer.h"

#include "core/word_boundary.h"

#include <utility>

namespace document {

void TextBuffer::setText(const QString& text)
{
    m_text = text;
    m_selStart = m_selLength = 0;
}

void TextBuffer::setText(QString&& text)
{
    m_text = std::move(text);
    m_selStart = m_selLength = 0;
}

QString TextBuffer::takeText()
{
    m_selStart = m_selLength = 0;
    return std::exchange(m_text, QString());
}

qsizetype TextBuffer::Find(const QString& what, qsizetype start, FindOptions options)
{
    if (what.isEmpty() || start < 0)
        return -1;
    const Qt::CaseSensitivity cs =
        options.testFlag(MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A first character that has no case (the brace of a marker) is searched for as it is,
    // which is several times faster than a search that folds every character of a large text.
    const QChar first = what.front();
    const bool exactFirst =
        cs == Qt::CaseSensitive || (first.unicode() < 0x80 && !first.isLetter());
    const QStringView text(m_text);
    for (qsizetype from = start; from <= text.size() - what.size();) {
        const qsizetype at = exactFirst ? text.indexOf(first, from) : text.indexOf(what, from, cs);
        if (at < 0 || at > text.size() - what.size())
            return -1;
        const bool matches =
            !exactFirst ||
            text.sliced(at + 1, what.size() - 1).compare(QStringView(what).sliced(1), cs) == 0;
        if (matches && (!options.testFlag(WholeWord) || standsAsWord(text, at, what.size()))) {
            m_selStart = at;
            m_selLength = what.size();
            return at;
        }
        from = at + 1;
    }
    return -1;
}

void TextBuffer::setSelStart(qsizetype start)
{
    m_selStart = qBound(qsizetype(0), start, m_text.size());
    m_selLength = qMin(m_selLength, m_text.size() - m_selStart);
}

void TextBuffer::setSelLength(qsizetype length)
{
    m_selLength = qBound(qsizetype(0), length, m_text.size() - m_selStart);
}

void TextBuffer::setSelText(const QString& text)
{
    // Cutting from the front of the text moves no characters.
    if (text.isEmpty())
        m_text.remove(m_selStart, m_selLength);
    else
        m_text.replace(m_selStart, m_selLength, text);
    m_selStart += text.size();
    m_selLength = 0;
}

} // namespace document

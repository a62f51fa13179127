#include "document/text_buffer.h"

namespace {
// A word character is a letter, a digit (of any script) or the underscore. A match stands as
// a whole word when the character before it and the character after it, where there are
// any, are not word characters; the characters of the match itself do not matter, so "{main}"
// qualifies after a space, a line break or another brace as well as on a line of its own.
bool isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c);
}

char32_t codePointBefore(QStringView text, qsizetype pos) {
    const QChar c = text[pos - 1];
    if (c.isLowSurrogate() && pos >= 2 && text[pos - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[pos - 2], c);
    return c.unicode();
}

char32_t codePointAt(QStringView text, qsizetype pos) {
    const QChar c = text[pos];
    if (c.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[pos + 1]);
    return c.unicode();
}
} // namespace

bool TextBuffer::standsAsWord(QStringView text, qsizetype pos, qsizetype length) {
    if (pos > 0 && isWordCharacter(codePointBefore(text, pos)))
        return false;
    const qsizetype end = pos + length;
    if (end < text.size() && isWordCharacter(codePointAt(text, end)))
        return false;
    return true;
}

void TextBuffer::setText(const QString& text) {
    m_text = text;
    m_selStart = m_selLength = 0;
}

void TextBuffer::setText(QString&& text) {
    m_text = std::move(text);
    m_selStart = m_selLength = 0;
}

qsizetype TextBuffer::Find(const QString& what, qsizetype start, FindOptions options) {
    if (what.isEmpty() || start < 0)
        return -1;
    const Qt::CaseSensitivity cs =
        options.testFlag(MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype from = start; from <= m_text.size() - what.size();) {
        const qsizetype at = m_text.indexOf(what, from, cs);
        if (at < 0)
            return -1;
        if (!options.testFlag(WholeWord) || standsAsWord(m_text, at, what.size())) {
            m_selStart = at;
            m_selLength = what.size();
            return at;
        }
        from = at + 1;
    }
    return -1;
}

void TextBuffer::setSelStart(qsizetype start) {
    m_selStart = qBound(qsizetype(0), start, m_text.size());
    m_selLength = qMin(m_selLength, m_text.size() - m_selStart);
}

void TextBuffer::setSelLength(qsizetype length) {
    m_selLength = qBound(qsizetype(0), length, m_text.size() - m_selStart);
}

void TextBuffer::setSelText(const QString& text) {
    m_text.replace(m_selStart, m_selLength, text);
    m_selStart += text.size();
    m_selLength = 0;
}

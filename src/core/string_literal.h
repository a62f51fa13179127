#pragma once

#include <QtGlobal>

#include <algorithm>

namespace document {

// Whether places in a text lie inside a Pascal string literal: after an odd number of quotes
// on their own line (a quote doubled inside a string counts twice and changes nothing; a
// string never spans lines). The places must come in increasing order: the text before each
// is looked at once, so a file with many of them costs no more than one pass.
template <typename Char> class StringLiteralTracker {
public:
    // `text` holds the text from place `base` on, and at least from the last place asked.
    bool insideString(const Char* text, qsizetype at, qsizetype base = 0)
    {
        // Back to the line's start, but no further than the last place asked.
        qsizetype lineStart = at;
        while (lineStart > m_scanned && text[lineStart - 1 - base] != Char('\r') &&
               text[lineStart - 1 - base] != Char('\n'))
            --lineStart;
        if (lineStart > m_scanned)
            m_odd = false;
        m_odd ^= (std::count(text + (lineStart - base), text + (at - base), Char('\'')) & 1) != 0;
        m_scanned = at;
        return m_odd;
    }
    // Takes in the text up to `at` without a question, so that what comes before may go.
    void passTo(const Char* text, qsizetype at, qsizetype base = 0)
    {
        if (at > m_scanned)
            insideString(text, at, base);
    }

private:
    qsizetype m_scanned = 0;
    bool m_odd = false; // the quotes from the line's start to m_scanned
};

} // namespace document

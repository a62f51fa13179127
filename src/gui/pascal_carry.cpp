#include "gui/pascal_carry.h"

#include <Qsci/qscilexerpascal.h>

#include <QByteArray>
#include <QList>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shell::pascal {

namespace {

using P = QsciLexerPascal;

// The line-state bits of the lexer itself.
constexpr int kLexerAsm = 0x1000;
constexpr int kLexerProperty = 0x2000;
constexpr int kLexerExport = 0x4000;

// The lexer's character classes, by byte: every byte of a UTF-8 sequence is 0x80 or above,
// which the lexer counts as a letter, as it counts the whole character.
enum : std::uint8_t {
    kDigit = 1,
    kWordStart = 2,
    kWord = 4,
    kNumber = 8,
    kHex = 16,
    kOperator = 32
};

struct Classes {
    std::uint8_t of[256] = {};
    Classes()
    {
        for (int c = 0; c < 256; ++c) {
            std::uint8_t k = 0;
            const bool digit = c >= '0' && c <= '9';
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (digit)
                k |= kDigit | kNumber | kHex | kWord;
            if (alpha || c == '_' || c >= 0x80)
                k |= kWordStart | kWord;
            if (std::strchr(".-+eE", c) && c)
                k |= kNumber;
            if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                k |= kHex;
            if (c && std::strchr("#$&'()*+,-./:;<=>@[]^{}", c))
                k |= kOperator;
            of[c] = k;
        }
    }
};
const Classes classes;

inline bool is(unsigned char c, std::uint8_t k)
{
    return classes.of[c] & k;
}

// The first of the bytes `C` in s[i, n), or n: sixteen bytes at a time where the processor can.
template <unsigned char... C>
std::size_t findFirst(const unsigned char* s, std::size_t i, std::size_t n)
{
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(C))))), ...);
        if (const int bits = _mm_movemask_epi8(hit))
            return i + std::size_t(__builtin_ctz(unsigned(bits)));
    }
#endif
    while (i < n && ((s[i] != C) && ...))
        ++i;
    return i;
}

// Whether s[i, j) may hold one of the words that change a cross-line state ("asm",
// "property", "exports", in any case): each holds one of the pairs "sm", "rt", "xp". The text
// goes on to n, so sixteen pairs are tested at a time wherever seventeen bytes are left.
bool mayHoldStateWord(const unsigned char* s, std::size_t i, std::size_t j, std::size_t n)
{
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi8(0x20);
    auto eq = [&](__m128i v, char c) {
        return unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, lower), _mm_set1_epi8(c))));
    };
    for (; i + 1 < j && i + 17 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        unsigned bits =
            (eq(v, 's') & eq(w, 'm')) | (eq(v, 'r') & eq(w, 't')) | (eq(v, 'x') & eq(w, 'p'));
        const std::size_t pairs = j - 1 - i;
        if (pairs < 16)
            bits &= (1u << pairs) - 1;
        if (bits)
            return true;
    }
#endif
    for (; i + 1 < j; ++i) {
        const unsigned char a = s[i] | 0x20, b = s[i + 1] | 0x20;
        if ((a == 's' && b == 'm') || (a == 'r' && b == 't') || (a == 'x' && b == 'p'))
            return true;
    }
    return false;
}

bool sameWord(const char* word, std::size_t length, const char* lower)
{
    if (std::strlen(lower) != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = word[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

} // namespace

Lexing lexingOf(const QsciLexer* lexer)
{
    Lexing lexing;
    const auto* pascal = qobject_cast<const QsciLexerPascal*>(lexer);
    if (!pascal)
        return lexing;
    lexing.smartHighlighting = pascal->smartHighlighting();
    const QList<QByteArray> words = QByteArray(pascal->keywords(1)).split(' ');
    lexing.asmKeyword = words.contains("asm");
    lexing.endKeyword = words.contains("end");
    lexing.propertyKeyword = words.contains("property");
    lexing.exportsKeyword = words.contains("exports");
    return lexing;
}

int lineStateOf(Carry carry)
{
    return (carry & kInAsm ? kLexerAsm : 0) | (carry & kInProperty ? kLexerProperty : 0) |
           (carry & kInExport ? kLexerExport : 0);
}

// The lexer's loop over characters, step for step, keeping only what reaches the next line:
// its state and the three cross-line flags. Runs of characters that cannot change the state
// (inside comments, strings and words) are passed over in tight loops.
std::size_t scanCarries(const Lexing& lexing, const char* text, std::size_t length, char before,
                        Carry carry, Carry* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const std::size_t n = length;
    auto at = [&](std::size_t i) -> unsigned char { return i < n ? s[i] : 0; };
    auto lineEnd = [&](std::size_t i) {
        return s[i] == '\n' || (s[i] == '\r' && at(i + 1) != '\n');
    };

    int state = carry & kStyleMask;
    Carry flags = carry & (kInAsm | kInProperty | kInExport);
    std::size_t written = 0;
    std::size_t wordStart = 0;
    std::size_t i = 0;
    bool atLineStart = true;
    std::size_t exactTo = 0; // where plain code was found to need the lexer's every step

    while (i < n) {
        // Plain code outside the cross-line states: up to the next byte that may open a
        // comment, string or directive, or end the line, every token ends before it and leaves
        // the lexer in its default state, unless a word among them opens a cross-line state.
        if (state == P::Default && !flags && i >= exactTo) {
            const std::size_t j = findFirst<'{', '\'', '(', '/', '\r', '\n'>(s, i, n);
            if (j > i && mayHoldStateWord(s, i, j, n)) {
                exactTo = j;
            } else {
                i = j;
                if (i >= n)
                    break;
                // A line break there changes nothing either: the next line starts as plain
                // code.
                if (s[i] == '\n' || s[i] == '\r') {
                    atLineStart = lineEnd(i);
                    ++i;
                    if (atLineStart)
                        out[written++] = Carry(P::Default);
                    continue;
                }
            }
        }

        // Determine if the current state should terminate.
        switch (state) {
        case P::Number:
            if (!is(s[i], kNumber) || (s[i] == '.' && at(i + 1) == '.'))
                state = P::Default;
            else if ((s[i] == '-' || s[i] == '+') && s[i - 1] != 'E' && s[i - 1] != 'e')
                state = P::Default;
            break;
        case P::Identifier:
            while (i < n && is(s[i], kWord))
                ++i;
            if (i < n) {
                const char* word = text + wordStart;
                const std::size_t len = i - wordStart;
                if (flags & kInAsm) {
                    const unsigned char back = i >= 4 ? s[i - 4] : (i == 3 ? before : 0);
                    if (lexing.endKeyword && sameWord(word, len, "end") && back != '@')
                        flags &= Carry(~kInAsm);
                } else if (lexing.asmKeyword && sameWord(word, len, "asm")) {
                    flags |= kInAsm;
                } else if (lexing.smartHighlighting) {
                    if (lexing.propertyKeyword && sameWord(word, len, "property"))
                        flags |= kInProperty;
                    else if (lexing.exportsKeyword && sameWord(word, len, "exports"))
                        flags |= kInExport;
                }
                state = P::Default;
            }
            break;
        case P::HexNumber:
            if (!is(s[i], kHex))
                state = P::Default;
            break;
        case P::Comment:
        case P::PreProcessor:
            i = findFirst<'}', '\r', '\n'>(s, i, n);
            if (i < n && s[i] == '}') {
                ++i;
                state = P::Default;
            }
            break;
        case P::CommentParenthesis:
        case P::PreProcessorParenthesis:
            i = findFirst<'*', '\r', '\n'>(s, i, n);
            if (i < n && s[i] == '*' && at(i + 1) == ')') {
                i += 2;
                state = P::Default;
            }
            break;
        case P::CommentLine:
            if (atLineStart)
                state = P::Default;
            else
                i = findFirst<'\r', '\n'>(s, i, n);
            break;
        case P::SingleQuotedString:
            i = findFirst<'\'', '\r', '\n'>(s, i, n);
            if (i >= n)
                break;
            if (lineEnd(i))
                state = P::UnclosedString;
            else if (s[i] == '\'' && at(i + 1) == '\'')
                ++i;
            else if (s[i] == '\'') {
                ++i;
                state = P::Default;
            }
            break;
        case P::UnclosedString:
            if (atLineStart)
                state = P::Default;
            break;
        case P::Character:
            if (!is(s[i], kHex) && s[i] != '$')
                state = P::Default;
            break;
        case P::Operator:
            if (lexing.smartHighlighting && s[i - 1] == ';')
                flags &= Carry(~(kInProperty | kInExport));
            state = P::Default;
            break;
        case P::Asm:
            state = P::Default;
            break;
        }
        if (i >= n)
            break;

        // Determine if a new state should be entered.
        if (state == P::Default) {
            const unsigned char c = s[i];
            const bool inAsm = flags & kInAsm;
            if (is(c, kDigit) && !inAsm) {
                state = P::Number;
            } else if (is(c, kWordStart)) {
                state = P::Identifier;
                wordStart = i;
            } else if (c == '$' && !inAsm) {
                state = P::HexNumber;
            } else if (c == '{' && at(i + 1) == '$') {
                state = P::PreProcessor;
            } else if (c == '{') {
                state = P::Comment;
            } else if (c == '(' && at(i + 1) == '*' && at(i + 2) == '$') {
                state = P::PreProcessorParenthesis;
            } else if (c == '(' && at(i + 1) == '*') {
                state = P::CommentParenthesis;
                ++i; // the '*' cannot close the comment
            } else if (c == '/' && at(i + 1) == '/') {
                state = P::CommentLine;
            } else if (c == '\'') {
                state = P::SingleQuotedString;
            } else if (c == '#') {
                state = P::Character;
            } else if (is(c, kOperator) && !inAsm) {
                state = P::Operator;
            } else if (inAsm) {
                state = P::Asm;
            }
        }

        // Forward.
        atLineStart = lineEnd(i);
        ++i;
        if (atLineStart)
            out[written++] = Carry(state | flags);
    }
    return written;
}

} // namespace shell::pascal

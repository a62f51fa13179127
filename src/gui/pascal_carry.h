#pragma once

#include <cstddef>
#include <cstdint>

class QsciLexer;

namespace shell::pascal {

// What the panes' Pascal lexer carries from one line into the next, in one byte: the style of
// the line break before the line (the state the lexer resumes in: a `{…}` or `(*…*)` comment
// or directive still open, an unclosed string, a `//` comment, asm text, or plain code), and
// the three states it keeps across lines (inside an asm block, a property declaration, an
// exports clause). Knowing it at a line's start, the lexer styles that line and the ones after
// it exactly as it would have styling the whole text from the top.
using Carry = std::uint8_t;
constexpr Carry kStyleMask = 0x0f;
constexpr Carry kInAsm = 0x10;
constexpr Carry kInProperty = 0x20;
constexpr Carry kInExport = 0x40;
// No carry is known: it matches no real one.
constexpr Carry kUnknown = 0x7f;

// The lexer's settings that change its carry: smart highlighting (property and exports
// clauses), and which of the four words that open or close a state are in its keyword list.
struct Lexing {
    bool smartHighlighting = true;
    bool asmKeyword = true;
    bool endKeyword = true;
    bool propertyKeyword = true;
    bool exportsKeyword = true;
};
Lexing lexingOf(const QsciLexer* lexer);

// The line state the lexer stores for a line after which `carry` holds.
int lineStateOf(Carry carry);

// Follows the lexer through `text`, which begins at a line start in `carry` and ends at a line
// start or at the end of the document, and writes the carry at each following line start into
// `out` (room for one per line break in `text`). `before` is the byte in front of `text` (0 at
// the document's start): the lexer looks back at it for "@end" in asm text. Returns how many
// carries were written.
std::size_t scanCarries(const Lexing& lexing, const char* text, std::size_t length, char before,
                        Carry carry, Carry* out);

} // namespace shell::pascal

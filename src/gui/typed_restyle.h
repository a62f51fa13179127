#pragma once

class QsciScintillaBase;

namespace shell {

// Styles a line of Pascal again after a few characters were typed into it: `length` bytes at
// `at`, the line styled whole before them when `wasStyled`. Where the lexer rests on both
// sides of them (plain text at a blank before and again, as before, at a blank after, and the
// line carrying nothing a keyword such as `asm` would change), only the stretch in between is
// styled: the rest of the line comes out as it was. Otherwise the whole line, as the lexer
// styles it from its start. Either way the styles are those the lexer gives from the top of
// the text, and the text is styled through the line's end.
void restyleTyped(QsciScintillaBase* pane, long line, long at, long length, bool wasStyled);

} // namespace shell

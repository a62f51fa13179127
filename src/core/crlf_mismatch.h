#pragma once

#include <QtGlobal>

#include <type_traits>

namespace document {

// Nonzero when, for some i in [from, to), "a CR at i" and "an LF at i + 1" disagree: a CR
// without its LF, or an LF after another character. (An LF in the very first place and a CR in
// the last have no pair; callers check them apart.) p[to] must be readable. For UTF-16 text and
// for UTF-8 bytes alike. Comparing without branching, in blocks of a fixed length, lets the
// compiler test many code units at a time (at -O2 as well); lines are too short for a search
// from break to break to be as fast.
template <typename Unit>
std::make_unsigned_t<Unit> crLfMismatch(const Unit* p, qsizetype from, qsizetype to)
{
    // As wide as the code units, so that as many fit in a register.
    using Flag = std::make_unsigned_t<Unit>;
    constexpr qsizetype block = 4096;
    Flag mismatch = 0;
    for (; from + block <= to && !mismatch; from += block) {
        const Unit* const b = p + from;
        for (qsizetype i = 0; i < block; ++i)
            mismatch |= Flag(b[i] == Unit('\r')) ^ Flag(b[i + 1] == Unit('\n'));
    }
    for (qsizetype i = from; i < to && !mismatch; ++i)
        mismatch |= Flag(p[i] == Unit('\r')) ^ Flag(p[i + 1] == Unit('\n'));
    return mismatch;
}

} // namespace document

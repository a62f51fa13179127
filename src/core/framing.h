#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>

// The lines a saved program is framed in: the header comment line, "{head}", the declaration
// part, "{main}" and the main program part, each followed by CR LF. The writer puts them and
// the reader takes them off again, in UTF-16 and in UTF-8 bytes alike; they are ASCII, so
// both are made from these bytes.
namespace document::framing {

namespace detail {
template <std::size_t... N> constexpr auto join(const char (&... parts)[N])
{
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(parts)...}) {
        while (*part)
            out[at++] = *part++;
    }
    return out;
}

// By pointer and length: the view's own constructor from an array looks for its end in a way
// that GCC does not take as constant under the sanitizers.
template <std::size_t N> constexpr QByteArrayView view(const std::array<char, N>& text)
{
    return QByteArrayView(text.data(), qsizetype(N - 1));
}

template <std::size_t N> constexpr QByteArrayView view(const char (&text)[N])
{
    return QByteArrayView(text, qsizetype(N - 1));
}

inline constexpr char header[] = "{This program was edited by Korvane yu yan bian ji qi.}";
inline constexpr char headMarker[] = "{head}";
inline constexpr char mainMarker[] = "{main}";
inline constexpr char crLf[] = "\r\n";
inline constexpr auto declarationFrame = join(header, crLf, headMarker, crLf);
inline constexpr auto mainFrame = join(mainMarker, crLf);
} // namespace detail

inline constexpr QByteArrayView kMainMarker = detail::view(detail::mainMarker);
inline constexpr QByteArrayView kCrLf = detail::view(detail::crLf);
// What stands before the declaration: the header and "{head}" lines.
inline constexpr QByteArrayView kDeclarationFrame = detail::view(detail::declarationFrame);
// What stands before the main text: the "{main}" line.
inline constexpr QByteArrayView kMainFrame = detail::view(detail::mainFrame);

} // namespace document::framing

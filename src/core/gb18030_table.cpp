#include "core/gb18030_table.h"

#include "core/converter.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace document::encoding {

namespace {
class Table {
public:
    // 6 ms, once in a process, the first time GB18030 is written.
    Table()
    {
        Encoder encoder("GB18030", QStringConverter::Flag::Stateless);
        if (!encoder.isValid())
            return;
        m_bytes.assign(0x10000, 0);
        m_lengths.assign(0x10000, 0);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue; // half of a pair: no character
            const char16_t unit = char16_t(c);
            char bytes[16];
            const char* const end = encoder.appendToBuffer(bytes, QStringView(&unit, 1));
            const qsizetype n = end - bytes;
            if (encoder.hasError()) {
                // The error stays with the encoder: a new one for the rest.
                encoder = Encoder("GB18030", QStringConverter::Flag::Stateless);
                continue;
            }
            if (n < 1 || n > 4)
                continue;
            std::memcpy(&m_bytes[c], bytes, size_t(n));
            m_lengths[c] = std::uint8_t(n);
        }
        m_beyondPlane = true;
        for (const char32_t c :
             {U'\U00010000', U'\U0001F600', U'\U00020000', U'\U0002A6D6', U'\U0010FFFF'}) {
            const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
            char bytes[16];
            const std::uint32_t packed = beyondPlane(c);
            const char* const end = encoder.appendToBuffer(bytes, QStringView(pair, 2));
            m_beyondPlane = m_beyondPlane && !encoder.hasError() && end - bytes == 4 &&
                            std::memcmp(bytes, &packed, 4) == 0;
        }
    }

    bool isValid() const { return !m_lengths.empty(); }

    // Beyond the plane GB18030 counts the characters in four bytes from 90 30 81 30 on, the last
    // two digits running fastest: taken as the converter gives them, when it gives these.
    static std::uint32_t beyondPlane(char32_t c)
    {
        std::uint32_t n = std::uint32_t(c - 0x10000);
        const std::uint32_t b4 = 0x30 + n % 10;
        n /= 10;
        const std::uint32_t b3 = 0x81 + n % 126;
        n /= 126;
        const std::uint32_t b2 = 0x30 + n % 10;
        const std::uint32_t b1 = 0x90 + n / 10;
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(b1), static_cast<unsigned char>(b2),
            static_cast<unsigned char>(b3), static_cast<unsigned char>(b4)};
        std::uint32_t packed = 0;
        std::memcpy(&packed, bytes, 4);
        return packed;
    }

    char* append(char* out, QByteArrayView utf8) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* const end = p + utf8.size();
        const auto follows = [](unsigned char b) { return (b & 0xC0) == 0x80; };
        while (p < end) {
            // Most of a program is ASCII, which GB18030 keeps as it is: eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t eight;
                std::memcpy(&eight, p, 8);
                if (eight & 0x8080808080808080u)
                    break;
                std::memcpy(out, p, 8);
                out += 8;
                p += 8;
            }
            if (p == end)
                break;
            const unsigned char b = *p;
            if (b < 0x80) {
                *out++ = char(b);
                ++p;
                continue;
            }
            char32_t c = 0;
            if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && follows(p[1])) {
                c = char32_t(b & 0x1F) << 6 | char32_t(p[1] & 0x3F);
                p += 2;
            } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && follows(p[1]) && follows(p[2])) {
                c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
                // Overlong forms and the halves of pairs are no UTF-8.
                if (c < 0x800 || (c >= 0xD800 && c < 0xE000))
                    return nullptr;
                p += 3;
            } else if (b >= 0xF0 && b <= 0xF4 && end - p >= 4 && follows(p[1]) && follows(p[2]) &&
                       follows(p[3]) && m_beyondPlane) {
                c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                    char32_t(p[2] & 0x3F) << 6 | char32_t(p[3] & 0x3F);
                if (c < 0x10000 || c > 0x10FFFF)
                    return nullptr;
                const std::uint32_t packed = beyondPlane(c);
                std::memcpy(out, &packed, 4);
                out += 4;
                p += 4;
                continue;
            } else {
                return nullptr; // no UTF-8
            }
            const std::uint8_t n = m_lengths[c];
            if (n == 0)
                return nullptr;
            std::memcpy(out, &m_bytes[c], n);
            out += n;
        }
        return out;
    }

private:
    std::vector<std::uint32_t> m_bytes; // a character's bytes, first byte first
    std::vector<std::uint8_t> m_lengths;
    bool m_beyondPlane = false; // the converter counts beyond the plane as beyondPlane() does
};
} // namespace

char* appendGb18030(char* out, QByteArrayView utf8)
{
    static const Table table;
    return table.isValid() ? table.append(out, utf8) : nullptr;
}

} // namespace document::encoding

#include "core/ini_text.h"

#include <QStringList>

namespace ide {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// One logical line: [start, end) holds its text, equals the first '=' outside an escape (or
// -1). Lines start after blank space; a ';' at the start makes a comment, elsewhere outside
// quotes it ends the line; a quoted part may run over line ends; a backslash takes the next
// character (a line end too) with it.
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
};

bool nextLine(const QByteArray& d, qsizetype& pos, Line& line)
{
    const qsizetype n = d.size();
    qsizetype start = pos;
    for (;;) {
        while (start < n && isSpace(d[start]))
            ++start;
        if (start < n && d[start] == ';') {
            while (start < n && d[start] != '\n' && d[start] != '\r')
                ++start;
            continue;
        }
        break;
    }
    line = Line{start, start, -1};
    bool inQuotes = false;
    qsizetype i = start;
    while (i < n) {
        const char c = d[i];
        if (c == '=') {
            if (line.equals < 0)
                line.equals = i;
        } else if (c == '\n' || c == '\r') {
            if (!inQuotes)
                break;
        } else if (c == '\\') {
            if (i + 1 < n) {
                const char next = d[++i];
                if (i + 1 < n &&
                    ((next == '\n' && d[i + 1] == '\r') || (next == '\r' && d[i + 1] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';' && !inQuotes) {
            break;
        }
        ++i;
    }
    line.end = i;
    pos = i;
    return line.end > line.start;
}

void chopTrailingSpaces(QString& s, qsizetype limit)
{
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t'))
        s.chop(1);
}

// The value's text after unescaping; more than one item when unquoted commas split it.
QStringList unescapedValue(const QByteArray& v)
{
    static constexpr char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList items;
    QString text;
    bool inQuotes = false;
    bool quoted = false;
    const qsizetype n = v.size();
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < n && (v[i] == ' ' || v[i] == '\t'))
            ++i;
    };
    skipSpaces();
    qsizetype chopLimit = 0;
    while (i < n) {
        const char c = v[i];
        if (c == '\\') {
            if (++i >= n)
                break;
            const char e = v[i++];
            bool simple = false;
            for (const auto& pair : escapes) {
                if (e == pair[0]) {
                    text += QLatin1Char(pair[1]);
                    simple = true;
                    break;
                }
            }
            chopLimit = text.size();
            if (simple)
                continue;
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                char16_t code = hex ? 0 : char16_t(e - '0');
                if (hex && !(i < n && isHexDigit(char16_t(v[i])))) {
                    chopLimit = text.size();
                    continue;
                }
                while (i < n && (hex ? isHexDigit(char16_t(v[i])) : (v[i] >= '0' && v[i] <= '7')))
                    code = char16_t(hex ? (code << 4) + hexValue(v[i++])
                                        : (code << 3) + (v[i++] - '0'));
                text += QChar(code);
                chopLimit = text.size();
                continue;
            }
            if ((e == '\n' || e == '\r') && i < n && (v[i] == '\n' || v[i] == '\r') && v[i] != e)
                ++i;
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(text, chopLimit);
            items.append(text);
            text.clear();
            quoted = false;
            chopLimit = 0;
            ++i;
            skipSpaces();
        } else {
            qsizetype j = i + 1;
            while (j < n && v[j] != '\\' && v[j] != '"' && v[j] != ',')
                ++j;
            text += QString::fromUtf8(v.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
    items.append(text);
    return items;
}

// A leading '@' marks a value that is no plain string.
QString asString(const QString& s)
{
    if (!s.startsWith(u'@'))
        return s;
    if (s.endsWith(u')')) {
        if (s.startsWith(QLatin1String("@String(")))
            return s.mid(8).chopped(1);
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QString::fromUtf8(s.mid(11).chopped(1).toLatin1());
        for (const char* other : {"@Variant(", "@Rect(", "@Size(", "@Point(", "@Invalid("})
            if (s.startsWith(QLatin1String(other)))
                return QString();
    }
    if (s.startsWith(QLatin1String("@@")))
        return s.mid(1);
    return s;
}

QByteArray escaped(const QString& value)
{
    QString s = value;
    if (s.startsWith(u'@'))
        s.prepend(u'@');
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfHex && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeNextIfHex = true;
            } else if (s[i].isHighSurrogate() && i + 1 < s.size()) {
                out += s.mid(i, 2).toUtf8();
                ++i;
            } else {
                out += QString(s[i]).toUtf8();
            }
        }
    }
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// Where the value of key in group stands: the last such line, as a later one wins.
struct Found {
    qsizetype valueStart = -1;
    qsizetype valueEnd = -1;
    qsizetype afterHeader = -1; // just after the last header of group
};

Found find(const QByteArray& d, const QByteArray& group, const QByteArray& key)
{
    Found found;
    QByteArray section;
    qsizetype pos = 0;
    // Qt takes a byte order mark as no part of the first line.
    if (d.startsWith("\xef\xbb\xbf"))
        pos = 3;
    Line line;
    while (nextLine(d, pos, line)) {
        if (d[line.start] == '[') {
            qsizetype close = d.indexOf(']', line.start);
            if (close < 0 || close >= line.end)
                close = line.end;
            section = d.mid(line.start + 1, close - line.start - 1).trimmed();
            if (section == group)
                found.afterHeader = line.end;
            continue;
        }
        if (line.equals < 0 || section != group)
            continue;
        qsizetype keyEnd = line.equals;
        while (keyEnd > line.start && (d[keyEnd - 1] == ' ' || d[keyEnd - 1] == '\t'))
            --keyEnd;
        if (d.mid(line.start, keyEnd - line.start) == key) {
            found.valueStart = line.equals + 1;
            found.valueEnd = line.end;
        }
    }
    return found;
}

} // namespace

std::optional<QString> iniString(const QByteArray& file, const QByteArray& group,
                                 const QByteArray& key)
{
    const Found found = find(file, group, key);
    if (found.valueStart < 0)
        return std::nullopt;
    const QStringList items =
        unescapedValue(file.mid(found.valueStart, found.valueEnd - found.valueStart));
    return items.size() == 1 ? asString(items.first()) : QString();
}

QByteArray withIniString(const QByteArray& file, const QByteArray& group, const QByteArray& key,
                         const QString& value)
{
    const QByteArray lineEnd = file.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray setting = key + '=' + escaped(value);
    const Found found = find(file, group, key);
    QByteArray out = file;
    if (found.valueStart >= 0) {
        out.replace(found.valueStart, found.valueEnd - found.valueStart, escaped(value));
    } else if (found.afterHeader >= 0) {
        out.insert(found.afterHeader, lineEnd + setting);
    } else if (out.isEmpty() || out == "\xef\xbb\xbf") {
        out += '[' + group + ']' + lineEnd + setting + lineEnd;
    } else {
        // After a blank line, as QSettings parts its groups.
        if (!out.endsWith('\n') && !out.endsWith('\r'))
            out += lineEnd;
        out += lineEnd + '[' + group + ']' + lineEnd + setting + lineEnd;
    }
    // Should the edit read back otherwise, in a file shaped in some way not foreseen here, a
    // group of its own at the end holds the value: the last one read wins.
    if (iniString(out, group, key) != value) {
        out = file;
        if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
            out += lineEnd;
        out += '[' + group + ']' + lineEnd + setting + lineEnd;
    }
    return out;
}

} // namespace ide

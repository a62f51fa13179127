#include "core/terminal_rule.h"

#include "core/regular_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ide {
namespace {

// A view over the file's bytes that reads ELF fields of either class and byte order, and
// answers nothing rather than reading past the end.
class ElfReader {
public:
    explicit ElfReader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool valid() const
    {
        return m_bytes.size() >= 52 &&
               m_bytes.startsWith("\x7f"
                                  "ELF") &&
               (cls() == 1 || cls() == 2) && (m_bytes[5] == 1 || m_bytes[5] == 2);
    }
    bool is64() const { return cls() == 2; }

    std::optional<std::uint64_t> uint(std::uint64_t offset, int size) const
    {
        if (offset > std::uint64_t(m_bytes.size()) ||
            std::uint64_t(m_bytes.size()) - offset < std::uint64_t(size))
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData()) + offset;
        std::uint64_t v = 0;
        const bool little = m_bytes[5] == 1;
        for (int i = 0; i < size; ++i)
            v |= std::uint64_t(p[little ? i : size - 1 - i]) << (8 * i);
        return v;
    }
    // A field whose size follows the class: 4 bytes in ELF32, 8 in ELF64.
    std::optional<std::uint64_t> word(std::uint64_t offset) const
    {
        return uint(offset, is64() ? 8 : 4);
    }
    // The bytes [offset, offset + length) lie in the file.
    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= std::uint64_t(m_bytes.size()) &&
               length <= std::uint64_t(m_bytes.size()) - offset;
    }
    // A library name is a file name: a string longer than a file name can be is none, and is
    // not searched to its end.
    std::optional<QString> string(std::uint64_t offset) const
    {
        constexpr std::uint64_t longestName = 255;
        if (offset >= std::uint64_t(m_bytes.size()))
            return std::nullopt;
        const char* start = m_bytes.constData() + offset;
        const std::uint64_t room = std::uint64_t(m_bytes.size()) - offset;
        const void* end = std::memchr(start, 0, std::size_t(qMin(room, longestName + 1)));
        if (!end)
            return std::nullopt;
        return QString::fromLatin1(start, static_cast<const char*>(end) - start);
    }

private:
    char cls() const { return m_bytes[4]; }
    const QByteArray& m_bytes;
};

struct Segment {
    std::uint64_t type, offset, vaddr, filesz;
};

constexpr std::uint64_t PT_LOAD_ = 1;
constexpr std::uint64_t PT_DYNAMIC_ = 2;
constexpr std::uint64_t DT_NULL_ = 0;
constexpr std::uint64_t DT_NEEDED_ = 1;
constexpr std::uint64_t DT_STRTAB_ = 5;

// The program headers, or none when the header's numbers make no sense: entries too short
// for their fields (an entry size of 0 would read the first entry again and again) or a table
// that does not fit in the file.
QList<Segment> programHeaders(const ElfReader& elf)
{
    QList<Segment> segments;
    const bool b64 = elf.is64();
    const auto phoff = elf.word(b64 ? 32 : 28);
    const auto phentsize = elf.uint(b64 ? 54 : 42, 2);
    const auto phnum = elf.uint(b64 ? 56 : 44, 2);
    if (!phoff || !phentsize || !phnum || *phentsize < (b64 ? 56u : 32u) ||
        !elf.holds(*phoff, *phnum * *phentsize))
        return segments;
    for (std::uint64_t i = 0; i < *phnum; ++i) {
        const std::uint64_t at = *phoff + i * *phentsize;
        // ELF64: type, flags, offset, vaddr, paddr, filesz; ELF32: type, offset, vaddr, paddr,
        // filesz.
        const auto type = elf.uint(at, 4);
        const auto offset = elf.word(at + (b64 ? 8 : 4));
        const auto vaddr = elf.word(at + (b64 ? 16 : 8));
        const auto filesz = elf.word(at + (b64 ? 32 : 16));
        if (!type || !offset || !vaddr || !filesz)
            break;
        segments.append({*type, *offset, *vaddr, *filesz});
    }
    return segments;
}

// DT_STRTAB holds an address; the loadable segments say where that address lies in the file.
std::optional<std::uint64_t> fileOffset(const QList<Segment>& segments, std::uint64_t vaddr)
{
    for (const Segment& s : segments) {
        if (s.type == PT_LOAD_ && vaddr >= s.vaddr && vaddr - s.vaddr < s.filesz)
            return s.offset + (vaddr - s.vaddr);
    }
    return std::nullopt;
}

} // namespace

namespace {
// The libraries an ELF file names as needed (DT_NEEDED), read from its dynamic section.
// Empty for a static executable, and when the header's numbers make no sense (which is no
// GUI program either); nothing when the file is not ELF.
struct NeededLibraries {
    bool isElf = false;
    QStringList names;
};

NeededLibraries neededLibrariesOf(QFile& file)
{
    NeededLibraries result;
    // Mapped rather than read: an IDE's executable can be tens of megabytes.
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
               : file.readAll();
    const ElfReader elf(bytes);
    if (!elf.valid())
        return result;
    result.isElf = true;

    const QList<Segment> segments = programHeaders(elf);
    const int entrySize = elf.is64() ? 16 : 8;
    // A program has one dynamic section; a table that names more is read for its first.
    const auto dyn = std::find_if(segments.begin(), segments.end(),
                                  [](const Segment& s) { return s.type == PT_DYNAMIC_; });
    if (dyn == segments.end() || !elf.holds(dyn->offset, dyn->filesz))
        return result;
    QList<std::uint64_t> needed;
    std::optional<std::uint64_t> strtab;
    for (std::uint64_t at = dyn->offset; dyn->offset + dyn->filesz - at >= std::uint64_t(entrySize);
         at += entrySize) {
        const auto tag = elf.word(at);
        const auto value = elf.word(at + entrySize / 2);
        if (!tag || !value || *tag == DT_NULL_)
            break;
        if (*tag == DT_NEEDED_)
            needed.append(*value);
        else if (*tag == DT_STRTAB_)
            strtab = *value;
    }
    if (!strtab)
        return result;
    const auto base = fileOffset(segments, *strtab);
    if (!base)
        return result;
    for (std::uint64_t n : needed) {
        if (const auto name = elf.string(*base + n))
            result.names.append(*name);
    }
    return result;
}

bool isGuiLibrary(const QString& soname)
{
    static const QRegularExpression gui(
        QStringLiteral("^lib(X11|xcb|wayland-client|gtk|Qt\\d*Gui)([.-]|$)"));
    return gui.match(soname).hasMatch();
}
} // namespace

ProgramFile programFile(const QString& program)
{
    QFile file(program);
    const document::Failure opened = document::openRegularFileForReading(program, file);
    if (opened.kind == document::FailureKind::IsFolder ||
        opened.kind == document::FailureKind::NotRegularFile)
        return ProgramFile::NotAProgram;
    // One that cannot be read (execute permission only) can still be started.
    if (opened.failed())
        return ProgramFile::Direct;
    if (file.peek(2) == "#!")
        return ProgramFile::Terminal;
    const NeededLibraries libs = neededLibrariesOf(file);
    if (!libs.isElf)
        return ProgramFile::Direct;
    for (const QString& name : libs.names) {
        if (isGuiLibrary(name))
            return ProgramFile::Direct;
    }
    return ProgramFile::Terminal;
}

} // namespace ide

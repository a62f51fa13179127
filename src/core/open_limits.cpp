#include "core/open_limits.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace document {
namespace {
// Bytes of memory at the peak of an Open, for each byte of the file. A UTF-8 file is held as
// read, then by the pane as its text, its styles, the undo step of putting it there and an
// index of its lines; a file in another encoding is also held as UTF-16 with its line breaks
// made CR LF, and its UTF-8 may take three bytes for one of the file (U+FFFD for a byte no
// encoding takes). Measured with 200 MB files opened into two panes: 4.4 (UTF-8, CR LF), 8.3
// (UTF-8, every line "x;" and a lone LF), 7.0 (GB18030 Chinese) and 13.9 (every other byte
// undecodable, lone LFs), when the pane also kept a copy for undoing the Open, which it no
// longer does. The figures leave some room for the text a Save takes out again.
constexpr qint64 kUtf8BytesPerFileByte = 10;
constexpr qint64 kDecodedBytesPerFileByte = 16;

// The header, the marker lines, the line breaks around the panes and a byte order mark.
constexpr qint64 kFramingBytes = 128;

qint64 machineMemory()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return std::numeric_limits<qint64>::max();
    return qint64(std::min<DWORDLONG>(status.ullTotalPhys, DWORDLONG(INT64_MAX)));
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    qint64 memory =
        pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : std::numeric_limits<qint64>::max();
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            memory = std::min(memory, qint64(std::min<rlim_t>(limit.rlim_cur, INT64_MAX)));
    }
    return memory;
#endif
}

std::optional<OpenLimits>& override()
{
    static std::optional<OpenLimits> limits;
    return limits;
}
} // namespace

OpenLimits openLimits()
{
    if (override())
        return *override();
    OpenLimits limits;
    // SCI_ALLOCATE is given the text's length, a 64th more and 64 KiB, as an int.
    constexpr qint64 kTypingRoom = 64 * 1024;
    limits.paneBytes = (qint64(std::numeric_limits<int>::max()) - kTypingRoom) / 65 * 64;
    const qint64 fromPanes = 2 * limits.paneBytes / 3 * 4 + kFramingBytes;
    const qint64 memory = machineMemory();
    limits.fileBytes = std::min(fromPanes, memory / kUtf8BytesPerFileByte);
    limits.decodedFileBytes = std::min(fromPanes, memory / kDecodedBytesPerFileByte);
    return limits;
}

namespace testing {
void setOpenLimitsOverride(std::optional<OpenLimits> limits)
{
    override() = limits;
}
} // namespace testing

} // namespace document

#include "core/safe_save.h"

#include "core/windows_system.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <windows.h>

namespace document {
namespace {
const wchar_t* wide(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

Failure lastFailure(const QString& path)
{
    return systemFailure(path, errnoOfWindowsError(GetLastError()));
}

// Beside the target, so that it is on the same disk and can take the target's place.
QString temporaryName(const QString& folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = folder + QStringLiteral("\\.korvane-");
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return name + QStringLiteral(".tmp");
}

bool writeAll(HANDLE file, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const DWORD chunk = DWORD(qMin<qsizetype>(bytes.size() - done, qsizetype(1) << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

// Writes every piece, in turn, to the file: 0, -1 when the system refused (GetLastError tells
// why), or ECANCELED when a piece could not be made.
using WriteAllTo = std::function<int(HANDLE)>;

int writeAll(HANDLE file, std::span<const QByteArrayView> pieces)
{
    for (QByteArrayView piece : pieces) {
        if (!writeAll(file, piece))
            return -1;
    }
    return 0;
}

int writeAll(HANDLE file, const NextPiece& next)
{
    for (;;) {
        QByteArrayView piece;
        if (!next(piece))
            return ECANCELED;
        if (piece.isEmpty())
            return 0;
        if (!writeAll(file, piece))
            return -1;
    }
}

// The attributes a new file takes over from the one it replaces, where the system does not
// carry them over itself.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
} // namespace

// The new bytes go to a file of their own beside the target, which replaces the old one only
// once complete: ReplaceFileW keeps the old file's attributes, security and creation time;
// where the file system cannot (FAT, some network shares), a rename over it does, with the
// attributes given over first. A read-only file is refused, as Windows programs do.
// Windows never writes a file in place: InPlace changes nothing.
Failure saveBytes(const QString& path, const QByteArray& bytes, bool durable, InPlace inPlace)
{
    const QByteArrayView whole[] = {bytes};
    return saveBytes(path, whole, durable, inPlace);
}

namespace {
Failure save(const QString& path, const WriteAllTo& writeAllTo, bool durable,
             const std::function<bool()>& ready)
{
    const QFileInfo info(path);
    QString target = info.absoluteFilePath();
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        target = resolved.isEmpty() ? info.symLinkTarget() : resolved;
    }
    target = QDir::toNativeSeparators(target);
    const DWORD old = GetFileAttributesW(wide(target));
    const bool exists = old != INVALID_FILE_ATTRIBUTES;
    if (exists && (old & FILE_ATTRIBUTE_DIRECTORY))
        return failure(FailureKind::IsFolder, path);
    if (exists && (old & FILE_ATTRIBUTE_READONLY))
        return failure(FailureKind::ReadOnlyFile, path);

    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    QString temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = temporaryName(folder);
        file = CreateFileW(wide(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return lastFailure(path);
    }
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure(path, EEXIST);
    const auto discard = [&](const Failure& f) {
        DeleteFileW(wide(temp));
        return f;
    };
    const int written = writeAllTo(file);
    if (written != 0 || (durable && !FlushFileBuffers(file))) {
        const Failure f = written > 0 ? systemFailure(path, written) : lastFailure(path);
        CloseHandle(file);
        return discard(f);
    }
    if (!CloseHandle(file))
        return discard(lastFailure(path));
    if (ready && !ready())
        return discard(systemFailure(path, ECANCELED));

    if (exists) {
        if (ReplaceFileW(wide(target), wide(temp), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
            // Windows carries the attributes over; Wine does not, so they are given again.
            const DWORD now = GetFileAttributesW(wide(target));
            if (now != INVALID_FILE_ATTRIBUTES &&
                (now & kKeptAttributes) != (old & kKeptAttributes))
                SetFileAttributesW(wide(target),
                                   (now & ~kKeptAttributes) | (old & kKeptAttributes));
            return {};
        }
        const DWORD error = GetLastError();
        // The old file is as it was unless the system says it could not be put back.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            return lastFailure(path);
        if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED &&
            error != ERROR_INVALID_PARAMETER && error != ERROR_CALL_NOT_IMPLEMENTED) {
            SetLastError(error);
            return discard(lastFailure(path));
        }
        SetFileAttributesW(wide(temp), (old & kKeptAttributes) ? (old & kKeptAttributes)
                                                               : FILE_ATTRIBUTE_NORMAL);
    }
    if (!MoveFileExW(wide(temp), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(lastFailure(path));
    return {};
}
} // namespace

Failure saveBytes(const QString& path, std::span<const QByteArrayView> bytes, bool durable, InPlace,
                  const std::function<bool()>& ready)
{
    return save(
        path, [bytes](HANDLE file) { return writeAll(file, bytes); }, durable, ready);
}

Failure saveBytes(const QString& path, const NextPiece& next, bool durable, InPlace)
{
    return save(path, [&next](HANDLE file) { return writeAll(file, next); }, durable, {});
}

} // namespace document

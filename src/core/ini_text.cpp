#include "core/ini_text.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {
namespace {

// QSettings keeps what it read of a file, by the file's name, for the whole process, and takes
// it again unread for a file of that name whose size and time of change (to the millisecond)
// look the same: two settings files of one length written in quick succession would read as
// the first. Each file handed to it here hence has a name or a time of change of its own.
qint64 unusedNumber()
{
    static std::atomic<qint64> used{0};
    return ++used;
}

// 0 when all the bytes are written and carry a time of change no earlier copy had; else the
// errno.
int writeCopy(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += n;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(unusedNumber()), 0}};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

// What QSettings reads of the bytes, handed to `use`; else the errno of the copy that failed.
template <class Use> int readThrough(const QByteArray& file, Use use)
{
    // A file in memory of this process alone, which QSettings opens by the name the process
    // sees its descriptor under: nothing reaches a disk, and nothing can stand in its place.
    const int fd = ::memfd_create("qmr.ini", MFD_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = writeCopy(fd, file);
    if (error == 0) {
        const QSettings read(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
        // A copy QSettings could not open would read as no keys at all, and a store would
        // then write the value alone.
        if (read.status() == QSettings::AccessError)
            error = EIO;
        else
            use(read);
    }
    ::close(fd);
    return error;
}

// QSettings lists a key it read under a name that its own calls cannot ask for: one with a
// slash at either end or two in a row (a key in a group "[]", or one written with a backslash or
// "%2F"), which each call turns into another key first. No program reads such a key; written
// again it would turn into that other key, or take its place.
bool addressable(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') &&
           !key.contains(QLatin1String("//"));
}

} // namespace

std::optional<QString> iniString(const QByteArray& file, const QString& key)
{
    std::optional<QString> value;
    readThrough(file, [&](const QSettings& read) {
        if (read.contains(key))
            value = read.value(key).toString();
    });
    return value;
}

IniEdit withIniString(const QByteArray& file, const QString& key, const QString& value)
{
    // A new file with every key QSettings reads in the old one, as it reads it, and the value.
    QList<std::pair<QString, QVariant>> keys;
    if (const int error = readThrough(file, [&](const QSettings& read) {
            for (const QString& k : read.allKeys())
                if (addressable(k))
                    keys.append({k, read.value(k)});
        }))
        return {{}, document::systemFailure(QString(), error)};
    // QSettings writes a file beside itself before that file replaces the one named, and a
    // lock file there too: a folder of this user's own (mode 0700) in the temporary folder
    // holds them.
    const QString temp = QDir::tempPath();
    QByteArray folderName = QFile::encodeName(temp + QStringLiteral("/korvane-settings-XXXXXX"));
    if (!::mkdtemp(folderName.data()))
        return {{}, document::systemFailure(temp, errno)};
    const QString folder = QFile::decodeName(folderName);
    const QString path = folder + QStringLiteral("/qmr-%1.ini").arg(unusedNumber());
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [k, v] : keys)
            settings.setValue(k, v);
        settings.setValue(key, value);
        settings.sync();
    }
    IniEdit edit;
    QFile result(path);
    if (result.open(QIODevice::ReadOnly))
        edit.bytes = result.readAll();
    // Whatever QSettings made of it, only a file that reads the value back is stored.
    if (result.error() != QFileDevice::NoError || iniString(edit.bytes, key) != value) {
        edit.bytes.clear();
        edit.failure = document::systemFailure(path, EIO);
    }
    QDir(folder).removeRecursively();
    return edit;
}

} // namespace settings
